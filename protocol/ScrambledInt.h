#pragma once

#include <string>

// The bonus games keep their running amounts only in this enciphered form, so a memory scanner does
// not find them as plain integers.

// EncryptUtil::Encrypt of the decimal text of n: always 32 upper-case hex characters.
std::string convertToEncString(int n);
// The decimal value of EncryptUtil::Decrypt(s), read like atoi (leading blanks, a sign, then digits).
// Anything that does not decipher to a number, and a number outside the int range, gives 0.
int convertToDecInteger(const std::string& s);
