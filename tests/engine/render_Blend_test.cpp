/*
 * Draws small scenes through the engine and compares the pixels with values worked out by hand or
 * by formula, first for blending and then for scissor clipping. A test builds nodes, makes their
 * scene the running one, calls frame() and reads the window back with pixel(); a render target is
 * read from its texture instead. factorOf() is an independent model of the blend factors that the
 * renderer is held against, and ClipNode puts a subtree inside a scissor box. The tests share the
 * Director, so the one that swaps in its own renderer puts the fixture's back before it ends.
 */
#include "render_Support.h"

#include "engine/Layer.h"
#include "engine/RenderTexture.h"
#include "engine/Scene.h"
#include "engine/Scissor.h"
#include "engine/Sprite.h"

#include <cmath>

using namespace engine;
using namespace rendertest;

namespace {

class Blending : public RenderTest {
protected:
    // Makes an empty scene the running one and returns it, so a test can go on adding nodes before
    // its frame() call.
    Scene* stage() {
        auto* scene = Scene::create();
        Director::shared().runWithScene(scene);
        return scene;
    }
};

TEST_F(Blending, ColourLayerAtOpacity100OverWhite) {
    Scene* scene = stage();
    scene->addChild(LayerColor::create({255, 255, 255, 255}));
    scene->addChild(LayerColor::create({0, 0, 0, 100}, 480, 640));
    auto* red = LayerColor::create({255, 0, 0, 100}, 480, 640);
    red->setPosition(480, 0);
    scene->addChild(red);
    frame();
    // 255 * (1 - 100 / 255) = 155 where the layer adds nothing of its own.
    EXPECT_TRUE(near(pixel(100, 100), {155, 155, 155})) << pixel(100, 100);
    // Red contributes 255 * 100 / 255 = 100 on top of the 155 left of the white, which brings the
    // channel back to 255; green and blue stay at 155.
    EXPECT_TRUE(near(pixel(700, 100), {255, 155, 155})) << pixel(700, 100);
}

// Models one blend factor for channel c, with colours as r, g, b, a in 0..1. Index 3 is alpha, so
// for c == 3 the colour factors return alpha as well, as the GL definition has it.
float factorOf(BlendFactor f, const float* s, const float* d, int c) {
    switch (f) {
    case BlendFactor::Zero:
        return 0;
    case BlendFactor::One:
        return 1;
    case BlendFactor::SrcColor:
        return s[c];
    case BlendFactor::OneMinusSrcColor:
        return 1 - s[c];
    case BlendFactor::SrcAlpha:
        return s[3];
    case BlendFactor::OneMinusSrcAlpha:
        return 1 - s[3];
    case BlendFactor::DstColor:
        return d[c];
    case BlendFactor::OneMinusDstColor:
        return 1 - d[c];
    case BlendFactor::DstAlpha:
        return d[3];
    case BlendFactor::OneMinusDstAlpha:
        return 1 - d[3];
    }
    // Reached only by a value that is no enumerator; it gives the function a result on that path
    // too.
    return 0;
}

// Every blend function gives what a single GL blend function would, on the window (colour) and in a
// render target (colour and alpha), whichever path the renderer takes for it.
TEST_F(Blending, BlendFunctionsMatchTheGLFormula) {
    using F = BlendFactor;
    const BlendFunc funcs[] = {{F::SrcAlpha, F::OneMinusSrcAlpha},
                               {F::One, F::OneMinusSrcAlpha},
                               {F::One, F::Zero},
                               {F::DstAlpha, F::Zero},
                               {F::SrcAlpha, F::One},
                               {F::One, F::One},
                               {F::DstColor, F::Zero},
                               {F::DstColor, F::OneMinusSrcAlpha},
                               {F::Zero, F::OneMinusSrcColor},
                               {F::OneMinusDstColor, F::One}};
    const Rgba straight{200, 100, 50, 128};
    // The straight colour multiplied by its alpha: 200 * 128 / 255 rounds to 100, 100 to 50 and 50
    // to 25. Both textures thus describe the same art.
    const Rgba premultiplied{100, 50, 25, 128};
    const uint8_t opacity = 200;
    // Only green is reduced, so a tint that is dropped or applied to the wrong channel shows up in
    // the result.
    const Color3B tint{255, 128, 255};
    Scene* scene = stage();

    for (bool intoTarget : {false, true}) {
        for (bool pm : {false, true}) {
            for (BlendFunc f : funcs) {
                Rgba t = pm ? premultiplied : straight;
                auto tex = makeRef(new Texture2D);
                tex->initWithPixels(2, 2, solid(2, 2, t), pm);
                auto* s = Sprite::createWithTexture(tex.get());
                s->setBlendFunc(f);
                s->setOpacity(opacity);
                s->setColor(tint);
                // The target starts with a partial alpha so that the DstAlpha factors have
                // something to act on; the window's background is opaque.
                Rgba bg = intoTarget ? Rgba{40, 80, 120, 160} : Rgba{40, 80, 120, 255};

                Rgba got;
                if (intoTarget) {
                    auto* rt = RenderTexture::create(4, 4);
                    s->setPosition(2, 2);
                    // The 2 x 2 sprite doubled and centred covers the whole 4 x 4 target.
                    s->setScale(2);
                    rt->beginWithClear(bg.r / 255.0f, bg.g / 255.0f, bg.b / 255.0f, bg.a / 255.0f);
                    rt->drawNode(s);
                    rt->end();
                    const auto& px = rt->getTexture()->getPixels();
                    // Bytes 20 to 23 are the pixel in column 1 of row 1: (1 * 4 + 1) * 4 = 20.
                    got = {px[20], px[21], px[22], px[23]};
                } else {
                    // The scene outlives the loop's passes, so the previous background and sprite
                    // have to go before the next pair is added.
                    scene->removeAllChildren();
                    scene->addChild(LayerColor::create({uint8_t(bg.r), uint8_t(bg.g), uint8_t(bg.b), 255}));
                    s->setPosition(100, 100);
                    // Scaled to 20 x 20 around (100, 100), so the probed pixel lies well inside
                    // the sprite's edges.
                    s->setScale(10);
                    scene->addChild(s);
                    frame();
                    got = pixel(100, 100);
                }

                // What the sprite should feed into the blend: texture times tint for colour,
                // texture times opacity for alpha. Here alpha is 128 / 255 * 200 / 255 = 0.394.
                float src[4] = {t.r / 255.0f * tint.r / 255.0f, t.g / 255.0f * tint.g / 255.0f,
                                t.b / 255.0f * tint.b / 255.0f, t.a / 255.0f * opacity / 255.0f};
                // Premultiplied colour has to shrink with opacity as alpha does, or it would no
                // longer match its alpha. Straight colour gets its opacity through the source
                // factor alone.
                if (pm)
                    for (int c = 0; c < 3; ++c)
                        src[c] *= opacity / 255.0f;
                float dst[4] = {bg.r / 255.0f, bg.g / 255.0f, bg.b / 255.0f, bg.a / 255.0f};
                int want[4];
                for (int c = 0; c < 4; ++c) {
                    // For straight art with (SrcAlpha, OneMinusSrcAlpha), red is 200 * 0.394 + 40
                    // * 0.606 = 103 in bytes.
                    float v = src[c] * factorOf(f.src, src, dst, c) + dst[c] * factorOf(f.dst, src, dst, c);
                    // Sums can pass 1 and must saturate as they do in GL: with (One, One) in the
                    // target, alpha is 100.4 + 160 = 260.4, which becomes 255.
                    want[c] = int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
                }
                // The window's alpha is not under test, so 255 is expected there whatever the
                // formula gives.
                Rgba expected{want[0], want[1], want[2], intoTarget ? want[3] : 255};
                // Premultiplied art goes to SDL unpremultiplied, which costs a little precision.
                EXPECT_TRUE(near(got, expected, 3))
                    << (intoTarget ? "target" : "window") << (pm ? " premultiplied" : " straight") << " src "
                    << int(f.src) << " dst " << int(f.dst) << ": got " << got << " want " << expected;
            }
        }
    }
}

// A profile picture cut to a mask: the mask drawn with (one, zero), then the picture with
// (dst alpha, zero), into a render target; a sprite of its texture flipped vertically shows the result.
TEST_F(Blending, RenderTargetMaskCutsThePictureToTheMaskAlpha) {
    std::vector<uint8_t> picture;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            picture.insert(picture.end(), {uint8_t(y < 4 ? 255 : 0), 0, uint8_t(y < 4 ? 0 : 255), 255});
    writePng("picture.png", 8, 8, picture); // red above, blue below
    std::vector<uint8_t> mask;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            mask.insert(mask.end(), {255, 255, 255, uint8_t(x < 4 ? 255 : 0)});
    writePng("mask.png", 8, 8, mask); // opaque on the left only

    auto* pic = Sprite::create("picture.png");
    auto* msk = Sprite::create("mask.png");
    ASSERT_TRUE(pic && msk);
    // (one, zero) copies the mask into the target unchanged, its alpha included; the right half
    // therefore leaves alpha 0 behind.
    msk->setBlendFunc({BlendFactor::One, BlendFactor::Zero});
    msk->getTexture()->setAliasTexParameters();
    // The picture is multiplied by the alpha already in the target, and the zero factor drops the
    // mask's white. On the left that is 255 * 1, on the right 255 * 0, for alpha as for colour.
    pic->setBlendFunc({BlendFactor::DstAlpha, BlendFactor::Zero});
    msk->setPosition(4, 4);
    pic->setPosition(4, 4);
    // Held by a RefPtr because its texture is read again after frame().
    RefPtr<RenderTexture> rt = RenderTexture::create(8, 8);
    ASSERT_TRUE(rt);
    rt->begin();
    // The mask has to come first: the picture's blend reads the alpha it leaves.
    rt->drawNode(msk);
    rt->drawNode(pic);
    rt->end();

    auto* masked = Sprite::createWithTexture(rt->getTexture());
    masked->setFlipY(true);
    masked->setPosition(480, 320);
    masked->setScale(10); // 440..520 x 280..360
    auto* scene = Scene::create();
    scene->addChild(masked);
    Director::shared().runWithScene(scene);
    frame();
    // At scale 10 from x 440, x 460 falls in column 2, where the mask is opaque, and x 500 in
    // column 6, where it cuts. y 340 is in the picture's upper, red half and y 300 in the lower,
    // blue one.
    EXPECT_EQ(pixel(460, 340), (Rgba{255, 0, 0}));
    EXPECT_EQ(pixel(460, 300), (Rgba{0, 0, 255}));
    EXPECT_EQ(pixel(500, 340), (Rgba{0, 0, 0}));
    EXPECT_EQ(pixel(500, 300), (Rgba{0, 0, 0}));
    // The cut-away half is transparent in the texture itself, not merely dark.
    const auto& px = rt->getTexture()->getPixels();
    // Alpha is the fourth byte of a pixel, at (row * 8 + column) * 4 + 3: column 6 of row 2 was
    // cut away, column 1 was kept.
    EXPECT_EQ(px[(2 * 8 + 6) * 4 + 3], 0);
    EXPECT_EQ(px[(2 * 8 + 1) * 4 + 3], 255);
}

// Clips its children to a box, the way the screens' clipping panels do.
class ClipNode : public Node {
public:
    // The new node is autoreleased, so a caller keeps it by adding it to a parent or retaining it.
    static ClipNode* make(Rect box) {
        auto* n = new ClipNode;
        n->m_box = box;
        n->autorelease();
        return n;
    }
    void visit(Renderer& r, const AffineTransform& parentToWorld) override {
        // The scope must live until the children have been drawn, hence a named local. The box is
        // passed on without parentToWorld, so moving or scaling the node does not move its box.
        ScissorScope clip(r, m_box);
        Node::visit(r, parentToWorld);
    }

private:
    Rect m_box;
};

TEST_F(Blending, ScissorBoxOfTheDesignWindowClipsToIt) {
    // 750 x 640 design units centred in a 960 x 640 window: x 105 .. 855.
    Scene* scene = stage();
    auto* clip = ClipNode::make(Rect(105, 0, 750, 640));
    clip->addChild(LayerColor::create({255, 255, 255, 255}));
    scene->addChild(clip);
    frame();
    struct Probe {
        int x;
        Rgba colour;
    } probes[] = {{100, {0, 0, 0}},       {104, {0, 0, 0}}, {105, {255, 255, 255}}, {480, {255, 255, 255}},
                  {854, {255, 255, 255}}, {855, {0, 0, 0}}, {900, {0, 0, 0}}};
    // The box is half open: column 105 is the first lit one and 854 the last, since 105 + 750 =
    // 855 is already outside. The rows 0 and 639 show that it reaches over the full height.
    for (auto p : probes) {
        EXPECT_EQ(pixel(p.x, 320), p.colour) << "x " << p.x;
        EXPECT_EQ(pixel(p.x, 0), p.colour) << "x " << p.x;
        EXPECT_EQ(pixel(p.x, 639), p.colour) << "x " << p.x;
    }
}

TEST_F(Blending, InnerScissorReplacesTheOuterAndEndingItEndsClipping) {
    Scene* scene = stage();
    auto* outer = ClipNode::make(Rect(100, 0, 400, 640));            // x 100 .. 500
    auto* inner = ClipNode::make(Rect(300, 0, 400, 640));            // x 300 .. 700
    inner->addChild(LayerColor::create({255, 0, 0, 255}, 960, 320)); // lower half red
    // The orders 0 and 1 fix the drawing sequence, so the blue layer is drawn when the inner box
    // has already been set and ended.
    outer->addChild(inner, 0);
    auto* after =
        LayerColor::create({0, 0, 255, 255}, 960, 320); // upper half blue, drawn after the inner box
    after->setPosition(0, 320);
    outer->addChild(after, 1);
    scene->addChild(outer);
    frame();
    EXPECT_EQ(pixel(200, 100), (Rgba{0, 0, 0}));   // inside the outer box only: the inner box rules
    EXPECT_EQ(pixel(600, 100), (Rgba{255, 0, 0})); // inside the inner box, outside the outer
    EXPECT_EQ(pixel(800, 100), (Rgba{0, 0, 0}));
    EXPECT_EQ(pixel(50, 500), (Rgba{0, 0, 255})); // after the inner box ended nothing clips
    EXPECT_EQ(pixel(900, 500), (Rgba{0, 0, 255}));
}

TEST_F(Blending, ScissorBoxScalesWithTheContentScaleFactor) {
    // A surface twice the design size in both directions, so box edges given in design units must
    // land on doubled pixels.
    auto big = SdlRenderer::createHeadless(1920, 1280);
    ASSERT_TRUE(big);
    Director::shared().setRenderer(big.get());
    Director::shared().setFrameSize(1920, 1280);
    Director::shared().setContentScaleFactor(2);
    Scene* scene = stage();
    auto* clip = ClipNode::make(Rect(105, 0, 750, 640));
    clip->addChild(LayerColor::create({255, 255, 255, 255}));
    scene->addChild(clip);
    frame();
    // Reads the red byte of one pixel half way up. An empty read gives -1, which matches neither 0
    // nor 255 and so fails the check.
    auto at = [&](int x) {
        std::vector<uint8_t> px;
        big->readPixels(Rect(float(x), 640, 1, 1), px);
        return px.empty() ? -1 : int(px[0]);
    };
    // 105 * 2 = 210 is the first lit column and 855 * 2 = 1710 the first dark one after the box.
    EXPECT_EQ(at(209), 0);
    EXPECT_EQ(at(210), 255);
    EXPECT_EQ(at(1709), 255);
    EXPECT_EQ(at(1710), 0);
    // The Director was given a raw pointer to big, which is destroyed when this test returns, so
    // it has to be pointed back at the fixture's surface first.
    Director::shared().reset();
    Director::shared().setRenderer(surface.get());
    Director::shared().setContentScaleFactor(1);
}

} // namespace
