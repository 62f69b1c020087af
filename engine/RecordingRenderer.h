#pragma once

#include "engine/Renderer.h"

#include <vector>

namespace engine {

// Keeps the draws of the last frame, each with the scissor box in force and the render-target depth.
class RecordingRenderer : public Renderer {
public:
    struct Draw {
        QuadCommand quad;
        bool scissorOn = false;
        Rect scissor;
        int targetDepth = 0;
    };

    void beginFrame() override { m_draws.clear(); }
    void drawQuad(const QuadCommand& quad) override {
        m_draws.push_back({quad, m_scissorOn, m_scissor, m_targetDepth});
    }
    void enableScissor(const Rect& box) override {
        m_scissorOn = true;
        m_scissor = box;
    }
    void disableScissor() override { m_scissorOn = false; }
    void pushRenderTarget(Texture2D*, bool, Color4B) override { ++m_targetDepth; }
    void popRenderTarget() override {
        if (m_targetDepth > 0)
            --m_targetDepth;
    }

    const std::vector<Draw>& draws() const { return m_draws; }
    // The draws a node asked for in the last frame.
    std::vector<Draw> drawsOf(const Node* node) const {
        std::vector<Draw> out;
        for (auto& d : m_draws)
            if (d.quad.node == node)
                out.push_back(d);
        return out;
    }
    bool isScissorOn() const { return m_scissorOn; }

private:
    std::vector<Draw> m_draws;
    bool m_scissorOn = false;
    Rect m_scissor;
    int m_targetDepth = 0;
};

} // namespace engine
