#pragma once

#include <cstdio>
#include <string>

// Every key the game keeps in the engine's settings store. An absent key reads as 0, false or "".
namespace SettingsKeys {

inline constexpr const char* kPlayCount = "playcount";               // int: application starts; 0 = first
inline constexpr const char* kIsMusicOn = "isMusicOn";               // bool
inline constexpr const char* kIsSoundOn = "isSoundOn";               // bool
inline constexpr const char* kIsNotificationOn = "isNotificationOn"; // bool: bonus notification
inline constexpr const char* kDidTutorial = "didTutorial";           // bool: written at first start only
inline constexpr const char* kDidReview = "didreview";               // bool: review prompt answered
inline constexpr const char* kLobbyVersion = "lobby_ver";            // int: lobby artwork present
inline constexpr const char* kTheme = "theme";                       // int: last machine played, from 1
inline constexpr const char* kLastBetFormat = "last_bet_%d";         // int per machine number
inline constexpr const char* kThemeData = "theme_data";              // string: artwork version per machine
inline constexpr const char* kPaylogCache = "pCache";                // string: unconfirmed purchase logs

// "last_bet_<machine>".
inline std::string lastBetKey(int machine) {
    char key[32];
    std::snprintf(key, sizeof key, kLastBetFormat, machine);
    return key;
}

} // namespace SettingsKeys
