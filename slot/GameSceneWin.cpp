// What the machine shows and plays around a spin besides the reels: the reel sound, the experience
// particle and bar, the level-up and unlock popups, the cycle of winning lines and symbols, the
// double-up offer and the three celebrations.

#include "slot/GameScene.h"

#include "KvLib/KvButtonSprite.h"
#include "KvLib/KvNumberSprite.h"
#include "bridge/VelLibController.h"
#include "core/Helpers.h"
#include "core/SettingsKeys.h"
#include "core/StaticVars.h"
#include "engine/ActionEase.h"
#include "engine/Audio.h"
#include "engine/CallFunc.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/LabelBMFont.h"
#include "engine/ParticleSystem.h"
#include "engine/ProgressTimer.h"
#include "engine/Random.h"
#include "engine/SpriteFrameCache.h"
#include "engine/UserDefault.h"
#include "protocol/GameConfig.h"
#include "slot/BonusHandOver.h"
#include "slot/ScreenLinks.h"
#include "slot/SlotPanel.h"
#include "slot/SlotSprite.h"
#include "ui/ModalLayer.h"

#include <cstdio>

namespace {

// Compared with themeId in playReelSound to pick a machine's own reel sound. A jackpot machine
// with any other number gets jackpot_reel.mp3.
constexpr int kJackpotSphinxMachine = 7;
constexpr int kJackpotGangMachine = 12;

constexpr float kExpParticleX = 873, kExpParticleY = 55; // the spin button
constexpr float kExpBarTargetX = 464, kExpBarTargetY = 610;
constexpr float kExpParticleFlight = 1.0f;
// The dust emits for 1.5 seconds but flies for 1.0, so it goes on emitting at the bar for another
// half second before it runs out and removes itself.
constexpr float kParticleSeconds = 1.5f;
constexpr int kZExpParticle = 20;
constexpr float kExpBarSeconds = 0.5f;

constexpr float kLineBlinkSeconds = 0.5f;
// nextWinAnimation uses this order when all winning lines blink together, and the lower one when a
// single win is shown along with its symbols.
constexpr int kZLineAboveReels = 3;
constexpr int kZLineBehindReels = 1;
constexpr int kLineColourScatterBonus = 0;
constexpr size_t kMinScatterOrBonus = 3;

// Popups: background at the centre of the content node, above the modal layer's dimming.
constexpr int kZPopupContent = 20;
constexpr float kPopInDelay = 0.5f;
struct Place {
    float x, y;
};
constexpr Place kLevelNumber = {295, 310};
constexpr Place kLevelReward = {352, 195};
constexpr Place kLevelClose = {348, 80};
constexpr float kUnlockPictureY = 195;
constexpr Place kUnlockClose = {194, 75};
constexpr Place kUnlockPlay = {422, 75};

// Big win and five of a kind.
constexpr int kZBigWin = 50;
constexpr Place kBigWinTitle = {395.5f, 251.5f};
constexpr float kRaysTurnSeconds = 1.5f;
// Ten turns of 1.5 seconds make 15 seconds, well beyond kBigWinSeconds, so the rays are still
// turning when the panel is taken away. Lengthening the effect past 15 seconds needs more turns.
constexpr unsigned kRaysTurns = 10;
constexpr float kTitleSeconds = 0.2f;
constexpr int kSparkles = 10;
constexpr float kSparkleStagger = 0.1f;
constexpr float kSparkleFadeSeconds = 0.5f;
constexpr unsigned kSparkleRepeats = 10000;
constexpr float kBigWinSeconds = 3.0f;
constexpr Place kBigWinParticle = {480, 500};
constexpr int kZBigWinParticle = 40;

// Jackpot popup.
constexpr Place kJackpotAmount = {310, 210};
constexpr engine::Color3B kJackpotAmountColour = {43, 43, 43};
constexpr float kJackpotAmountScale = 0.8f;
constexpr Place kJackpotShare = {208, 70};
constexpr Place kJackpotClose = {468, 70};

constexpr const char* kDoubleFrames[] = {"btn_double_0.png", "btn_double_1.png", "btn_double_2.png"};
constexpr float kDoubleFrameSeconds = 0.2f;
constexpr float kDoubleShowSeconds = 0.5f;
// With all three frames at 0.2 seconds, one pass takes 0.6 seconds, so a million passes last
// almost seven days. The count is finite, which lets the animation stand as the last step of a
// Sequence.
constexpr unsigned kForeverRepeats = 1000000;

// Panels and effect pictures exist as frames of the effect sheet and as loose images.
engine::Sprite* picture(const char* name) {
    if (engine::SpriteFrameCache::shared().spriteFrameByName(name))
        return engine::Sprite::createWithSpriteFrameName(name);
    return engine::Sprite::create(name);
}

engine::FiniteTimeAction* popIn(float delay) {
    return engine::Sequence::create({
        engine::DelayTime::create(delay),
        engine::ScaleTo::create(0.15f, 1.1f),
        engine::ScaleTo::create(0.1f, 0.95f),
        engine::ScaleTo::create(0.1f, 1.0f),
    });
}

// A particle file that emits for `duration` and removes itself when its particles are out.
engine::ParticleSystem* effectParticles(const char* file, float duration) {
    engine::ParticleSystem* p = engine::ParticleSystem::create(file);
    if (!p)
        return nullptr;
    p->setDuration(duration);
    p->setAutoRemoveOnFinish(true);
    return p;
}

// The dust's sizes scaled with the screen, so that it keeps its size in pixels.
engine::ParticleSystem* screenSizedParticles(const char* file, float duration) {
    engine::ParticleSystem* p = effectParticles(file, duration);
    if (!p)
        return nullptr;
    // Both the sizes and their variances are multiplied, so the spread keeps its proportion: at a
    // rate of 2, a start size of 10 with variance 4 becomes 20 with variance 8.
    const float rate = getScreenRate();
    p->setStartSize(p->getStartSize() * rate);
    p->setStartSizeVar(p->getStartSizeVar() * rate);
    p->setEndSize(p->getEndSize() * rate);
    p->setEndSizeVar(p->getEndSizeVar() * rate);
    return p;
}

} // namespace

// ---- Around the spin --------------------------------------------------------------------------------

void GameScene::playReelSound() {
    engine::AudioBackend& audio = engine::AudioEngine::shared();
    // An id of 0 means no reel sound is held. The previous sound has to be stopped before its id
    // is overwritten below, because a looping effect can only be stopped through that id.
    if (slotPanel->getReelSoundId() != 0 && StaticVars::s_isSoundOn) {
        audio.stopEffect(slotPanel->getReelSoundId());
        slotPanel->setReelSoundId(0);
    }
    // Ordinary machines loop their reel sound until it is stopped by id, and store the bet under
    // this machine's own key whether sound is on or off. Jackpot machines skip both and continue
    // below.
    if (!isJackpotMachine()) {
        if (StaticVars::s_isSoundOn)
            slotPanel->setReelSoundId(audio.playEffect("sounds/reel_spin.mp3", true));
        engine::UserDefault::shared().setIntegerForKey(SettingsKeys::lastBetKey(themeId), bet);
        engine::UserDefault::shared().flush();
        return;
    }
    // The music is paused even when sound effects are off, and nothing in this method resumes it.
    // The jackpot sound that follows plays once instead of looping.
    audio.pauseBackgroundMusic();
    if (StaticVars::s_isSoundOn) {
        const char* sound = themeId == kJackpotSphinxMachine ? "sounds/sphinx_reel.mp3"
                            : themeId == kJackpotGangMachine ? "sounds/gang_reel.mp3"
                                                             : "sounds/jackpot_reel.mp3";
        slotPanel->setReelSoundId(audio.playEffect(sound, false));
    }
}

void GameScene::startExpParticle() {
    engine::ParticleSystem* dust = screenSizedParticles("particle_dust.plist", kParticleSeconds);
    if (!dust)
        return;
    // Divides out scaleFactor on the node itself, so at a factor of 2 the dust is added at scale
    // 0.5. This is separate from the particle sizes, which screenSizedParticles has already
    // adjusted.
    dust->setScale(1 / scaleFactor);
    dust->setPosition(kExpParticleX, kExpParticleY);
    contentNode->addChild(dust, kZExpParticle);
    dust->runAction(engine::MoveTo::create(kExpParticleFlight, {kExpBarTargetX, kExpBarTargetY}));
}

// The node under kTagExpBar must be a ProgressTimer, since ProgressTo animates that type's
// percentage. Without such a child the call does nothing.
void GameScene::setExpProgressTo(float percent) {
    if (engine::Node* bar = contentNode->getChildByTag(kTagExpBar))
        bar->runAction(engine::ProgressTo::create(kExpBarSeconds, percent));
}

// Updates the level number on the screen, opens the level-up popup, then looks for a machine to
// announce. Both popups share one z order and one tag, so a lookup by kTagPopup cannot tell them
// apart.
void GameScene::showLevelUp() {
    const UserPacket& u = user();
    playEffect("sounds/levelup.mp3");
    // The cast covers two cases at once: no child under the tag, and a child of another type.
    // Either way the number is skipped and the popups still open.
    if (auto* level = dynamic_cast<KvNumberSprite*>(contentNode->getChildByTag(kTagLevelNumber)))
        level->setString(itoa(u.level));

    if (ModalLayer* popup = ModalLayer::create()) {
        addChild(popup, kZOrderPopup, kTagPopup);
        if (engine::Sprite* bg = picture("levelup_bg.png")) {
            bg->setPosition(GameScene::kCentreX, GameScene::kCentreY);
            bg->setScale(0);
            popup->contentNode->addChild(bg, kZPopupContent, kTagPopupBackground);
            if (KvNumberSprite* n = KvNumberSprite::create("levelup_level_", itoa(u.level), false)) {
                // Anchored at the middle of the left edge, so a longer number grows to the right
                // and keeps its starting point on the background.
                n->setAnchorPoint({0, 0.5f});
                n->setPosition(kLevelNumber.x, kLevelNumber.y);
                bg->addChild(n);
            }
            if (KvNumberSprite* n =
                    KvNumberSprite::create("levelup_reward_", toScoreString(u.levelUpBonus), true)) {
                n->setAnchorPoint({0, 0.5f});
                n->setPosition(kLevelReward.x, kLevelReward.y);
                bg->addChild(n);
            }
            // The popup is the button's target, not the scene, because menuActionClose is a
            // ModalLayer method and must act on this very popup.
            if (KvButtonSprite* close = KvButtonSprite::createWithSpriteFrameName(
                    popup, "btn_common_back.png", &ModalLayer::menuActionClose, kButtonTypeBounce)) {
                close->setPosition(kLevelClose.x, kLevelClose.y);
                bg->addChild(close);
            }
            bg->runAction(popIn(kPopInDelay));
        }
    }

    // The first machine that opens at the new level, if any: one unlock popup per level-up.
    for (size_t i = 0; i < StaticVars::s_themePacket.size(); ++i) {
        // Empty slots in the packet are passed over, and the level must match exactly. The loop
        // returns at the first match, so when two machines open at the same level only the one
        // with the lower index is announced.
        if (!StaticVars::s_themePacket[i] || StaticVars::s_themePacket[i]->themeOpenLevel != u.level)
            continue;
        // Picture files count machines from 1 while the vector counts from 0: index 4 loads
        // data/unlock_5.jpg, and the play button below carries tag 4.
        const int machine = int(i) + 1;
        ModalLayer* popup = ModalLayer::create();
        if (!popup)
            return;
        addChild(popup, kZOrderPopup, kTagPopup);
        engine::Sprite* bg = picture("unlock_bg.png");
        if (!bg)
            return;
        bg->setPosition(GameScene::kCentreX, GameScene::kCentreY);
        bg->setScale(0);
        popup->contentNode->addChild(bg, kZPopupContent, kTagPopupBackground);
        char file[64];
        std::snprintf(file, sizeof file, "data/unlock_%d.jpg", machine);
        if (engine::Sprite* pic =
                engine::Sprite::create(engine::FileUtils::shared().getWritablePath() + file)) {
            pic->setPosition(bg->getContentSize().width / 2, kUnlockPictureY);
            bg->addChild(pic);
        }
        if (KvButtonSprite* close = KvButtonSprite::createWithSpriteFrameName(
                popup, "btn_unlock_back.png", &ModalLayer::menuActionClose, kButtonTypeBounce)) {
            close->setPosition(kUnlockClose.x, kUnlockClose.y);
            bg->addChild(close);
        }
        if (KvButtonSprite* play = KvButtonSprite::createWithSpriteFrameName(
                this, "btn_unlock_play.png", &GameScene::menuActionPlayNewSlot, kButtonTypeBounce)) {
            play->setPosition(kUnlockPlay.x, kUnlockPlay.y);
            // The tag is how the choice reaches menuActionPlayNewSlot, which passes it to leave()
            // unchanged. It must stay the zero-based index, not the machine number used in the
            // file name.
            play->setTag(machine - 1);
            bg->addChild(play);
        }
        bg->runAction(popIn(kPopInDelay));
        return;
    }
}

void GameScene::menuActionPlayNewSlot(engine::Ref* button) {
    // The popup stays open over the spins that follow it (auto-spin, free spins): the play button leaves
    // by the lobby button's rules.
    if (auto* node = dynamic_cast<engine::Node*>(button))
        leave(node->getTag());
}

// The argument is either kToLobby or a machine's zero-based index. For a machine the route goes
// through the lobby: the same lobby object replaces this scene and is then told what to open. If
// no lobby scene can be had, the player stays here.
void GameScene::leaveNow(int to) {
    if (to == kToLobby) {
        goMainScene();
        return;
    }
    engine::Scene* lobby = ScreenLinks::lobbyScene();
    if (!lobby)
        return;
    engine::Director::shared().replaceScene(lobby);
    ScreenLinks::openMachineFromLobby(lobby, to);
}

// ---- The cycle of wins ------------------------------------------------------------------------------

void GameScene::winAnimationTimer(float) {
    nextWinAnimation();
}

void GameScene::highlight(const std::vector<int>& positions, int count, int line) {
    const auto& symbols = slotPanel->getResultSprites();
    // Only the first count positions are animated, so a win of 3 on a line of five points lights
    // the first three. The second test guards against a count larger than the list.
    for (int i = 0; i < count && size_t(i) < positions.size(); ++i) {
        // A negative index turns into a huge value in this cast, so the single comparison below
        // rejects both ends of the range.
        const size_t index = size_t(SpinResult::resultSpriteIndex(positions[size_t(i)]));
        if (index < symbols.size())
            symbols[index]->runAnimation(line);
    }
}

void GameScene::blinkLine(int line, int zOrder) {
    engine::Sprite* overlay = getLineSprite(line);
    if (!overlay)
        return;
    // Ends a blink still in progress; otherwise its remaining show and hide steps would mix with
    // the new ones.
    overlay->stopAllActions();
    contentNode->reorderChild(overlay, zOrder);
    // Shown from 0 to 0.5 seconds, hidden until 1.0, shown again until 1.5, then hidden. The last
    // step leaves the line invisible, ready for the next blink.
    overlay->runAction(engine::Sequence::create({
        engine::CallFuncN::create(this, &CommonLayer::setVisibleTrue),
        engine::DelayTime::create(kLineBlinkSeconds),
        engine::CallFuncN::create(this, &CommonLayer::setVisibleFalse),
        engine::DelayTime::create(kLineBlinkSeconds),
        engine::CallFuncN::create(this, &CommonLayer::setVisibleTrue),
        engine::DelayTime::create(kLineBlinkSeconds),
        engine::CallFuncN::create(this, &CommonLayer::setVisibleFalse),
    }));
}

// One step of the cycle, run by winAnimationTimer. Symbols from the previous step are stopped
// first. Three or more scatters come before bonus symbols, and either of them returns early, so
// winning lines are not cycled and winIndex does not move while they are present.
void GameScene::nextWinAnimation() {
    for (SlotSprite* symbol : slotPanel->getResultSprites())
        symbol->stopAnimation();
    if (!slotResult)
        return;
    const SlotResultPacket& r = *slotResult;
    if (r.scatterPoint.size() >= kMinScatterOrBonus) {
        highlight(r.scatterPoint, int(r.scatterPoint.size()), kLineColourScatterBonus);
        return;
    }
    if (r.bonusPoint.size() >= kMinScatterOrBonus) {
        highlight(r.bonusPoint, int(r.bonusPoint.size()), kLineColourScatterBonus);
        return;
    }
    if (wins.empty())
        return;
    // winIndex runs through the wins and then through -1, which stands for all lines at once. With
    // three wins, starting from -1, the steps are 0, 1, 2, -1, 0 and so on. The unsigned
    // comparison is made after the increment, when the index is at least 0.
    ++winIndex;
    if (unsigned(winIndex) >= wins.size())
        winIndex = -1;
    if (winIndex == -1) {
        for (const WinData& win : wins)
            blinkLine(win.line, kZLineAboveReels);
        return;
    }
    const WinData& win = wins[size_t(winIndex)];
    highlight(win.points, win.count, win.line);
    blinkLine(win.line, kZLineBehindReels);
}

void GameScene::stopWinAnimation() {
    unschedule(&GameScene::winAnimationTimer);
    for (SlotSprite* symbol : slotPanel->getResultSprites())
        symbol->stopAnimation();
    for (engine::Sprite* overlay : lineSprites)
        if (overlay) {
            // The actions must be stopped before hiding, or a pending setVisibleTrue from
            // blinkLine would bring the line back. Entries of lineSprites may be null.
            overlay->stopAllActions();
            overlay->setVisible(false);
        }
}

// ---- Celebrations -----------------------------------------------------------------------------------

void GameScene::offerDouble() {
    // The offer needs a button, a double game to hand over to, and an ordinary spin: no free spin,
    // jackpot or bonus to follow. slotResult must be set by the time this runs.
    if (!doubleButton || isFreeSpin || slotResult->isGetJackpot || bonusFollows ||
        !BonusHandOver::hasDoubleGame())
        return;
    std::vector<engine::SpriteFrame*> frames;
    for (const char* name : kDoubleFrames)
        if (auto* f = engine::SpriteFrameCache::shared().spriteFrameByName(name))
            frames.push_back(f);
    doubleButton->stopAllActions();
    // The button is enabled only after it has finished growing. The frame animation comes last
    // because it practically never ends, and any step placed after it would not be reached.
    doubleButton->runAction(engine::Sequence::create({
        engine::CallFuncN::create(this, &CommonLayer::setVisibleTrue),
        engine::EaseBackOut::create(engine::ScaleTo::create(kDoubleShowSeconds, 1.0f)),
        engine::CallFuncN::create(this, &CommonLayer::setButtonEnableTrue),
        engine::Repeat::create(
            engine::Animate::create(engine::Animation::create(frames, kDoubleFrameSeconds)), kForeverRepeats),
    }));
}

namespace {
// Shared by both big celebrations, which differ only in the title picture. Rays, title and
// sparkles are children of the panel, so they go with it. The particles are added to the content
// node instead and end by their own auto-remove.
void bigWinEffect(engine::Node* content, GameScene* scene, const char* title) {
    engine::Sprite* panel = picture("bigwin_0.png");
    if (!panel)
        return;
    panel->setPosition(GameScene::kCentreX, GameScene::kCentreY);
    content->addChild(panel, kZBigWin);
    if (engine::Sprite* rays = picture("bigwin_1.png")) {
        rays->setPosition(kBigWinTitle.x, kBigWinTitle.y);
        panel->addChild(rays);
        rays->runAction(engine::Repeat::create(engine::RotateBy::create(kRaysTurnSeconds, 360), kRaysTurns));
    }
    if (engine::Sprite* text = picture(title)) {
        text->setPosition(kBigWinTitle.x, kBigWinTitle.y);
        text->setScale(0);
        panel->addChild(text);
        text->runAction(engine::EaseBackOut::create(engine::ScaleTo::create(kTitleSeconds, 1.0f)));
    }
    const engine::Size size = panel->getContentSize();
    for (int i = 0; i < kSparkles; ++i) {
        engine::Sprite* sparkle = picture("bigwin_3.png");
        if (!sparkle)
            break;
        // The lower limit of 1 keeps the modulo below from dividing by zero when the panel has no
        // size. For a width of 400, x falls between 0 and 399.
        const uint32_t w = std::max(1u, uint32_t(size.width)), h = std::max(1u, uint32_t(size.height));
        sparkle->setPosition(float(engine::Random::effects().next() % w),
                             float(engine::Random::effects().next() % h));
        panel->addChild(sparkle);
        // Each sparkle waits 0.1 seconds longer than the one before, from 0 for the first to 0.9
        // for the tenth, so they twinkle out of step. One fade out and in takes a second.
        sparkle->runAction(engine::Sequence::create({
            engine::DelayTime::create(kSparkleStagger * float(i)),
            engine::Repeat::create(engine::Sequence::create({engine::FadeOut::create(kSparkleFadeSeconds),
                                                             engine::FadeIn::create(kSparkleFadeSeconds)}),
                                   kSparkleRepeats),
        }));
    }
    panel->runAction(engine::Sequence::create({
        engine::DelayTime::create(kBigWinSeconds),
        engine::CallFuncN::create(scene, &CommonLayer::destroy),
    }));
    if (engine::ParticleSystem* p = effectParticles("particle_bigwin.plist", kParticleSeconds)) {
        p->setPosition(kBigWinParticle.x, kBigWinParticle.y);
        content->addChild(p, kZBigWinParticle);
    }
}
} // namespace

void GameScene::startBigWinEffect() {
    playEffect("sounds/big_win.mp3");
    bigWinEffect(contentNode, this, "bigwin_2.png");
}

void GameScene::startFiveOfAKindEffect() {
    playEffect("sounds/big_win.mp3");
    bigWinEffect(contentNode, this, "5ofAKind.png");
}

void GameScene::showJackpotResult() {
    playEffect("sounds/jackpot_win.mp3");
    ModalLayer* modal = ModalLayer::create();
    if (!modal)
        return;
    // Added without kTagPopup, unlike the level-up and unlock popups, so a lookup by that tag does
    // not find this one. slotResult must be set, as the amount is read from it below.
    addChild(modal, kZOrderPopup);
    engine::Sprite* popup = picture("jp_popup.png");
    if (!popup)
        return;
    popup->setPosition(kCentreX, kCentreY);
    modal->contentNode->addChild(popup);
    if (engine::LabelBMFont* amount = engine::LabelBMFont::create(
            toScoreString(slotResult->jackpotRewardCoin), "Verdana-bold-50.fnt")) {
        amount->setAnchorPoint({0, 0.5f});
        amount->setPosition(kJackpotAmount.x, kJackpotAmount.y);
        amount->setColor(kJackpotAmountColour);
        amount->setScale(kJackpotAmountScale);
        popup->addChild(amount);
    }
    // Sharing is handled by the scene, which holds the result, while the close button targets the
    // modal layer. Pressing share does not itself close the popup.
    if (KvButtonSprite* share = KvButtonSprite::createWithSpriteFrameName(
            this, "btn_jp_share.png", &GameScene::menuActionJackpotShare, kButtonTypeBounce)) {
        share->setPosition(kJackpotShare.x, kJackpotShare.y);
        popup->addChild(share);
    }
    if (KvButtonSprite* close = KvButtonSprite::createWithSpriteFrameName(
            modal, "btn_jp_back.png", &ModalLayer::menuActionClose, kButtonTypeBounce)) {
        close->setPosition(kJackpotClose.x, kJackpotClose.y);
        popup->addChild(close);
    }
    popup->setScale(0);
    // Starts at once, without the delay popIn takes, and lasts 0.3 + 0.2 + 0.1 = 0.6 seconds.
    popup->runAction(engine::Sequence::create({
        engine::ScaleTo::create(0.3f, 1.1f),
        engine::ScaleTo::create(0.2f, 0.9f),
        engine::ScaleTo::create(0.1f, 1.0f),
    }));
}

void GameScene::menuActionJackpotShare(engine::Ref*) {
    const GameConfig& config = GameConfig::current();
    // The result is read when the button is pressed, not when the popup opens, so it may be gone
    // by then and the amount falls back to 0. std::to_string adds no separators: 5000 is posted as
    // "5000 Coins TOTAL!!!".
    const long long won = slotResult ? slotResult->jackpotRewardCoin : 0;
    VelLibController::sharedController()->FBPublishFeed(
        config.socialPageUrl, config.socialIconUrl, "Come and join me for the next JACKPOT!", "",
        "I just won the JACKPOT!!! " + std::to_string(won) +
            " Coins TOTAL!!! Come and join me for the next JACKPOT!");
}
