// The render-objects feature: the event clamp written back, the default pass tags, the filter over a list of
// renderers, overrides, the recorded command order with and without the camera override and on XR frames, and a
// zero-sized screen.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "BuiltinAOT/Framework/RenderFeature/CustomRenderObjects.h"
#include "Engine/Application.h"
#include "Engine/MeshRenderer.h"
#include "Engine/Player.h"
#include "Engine/SceneObject.h"
#include "FrameworkAOT/UtilityTypes.h"
#include "support/TempDir.h"
#include "support/TestPlayer.h"

using namespace ZKRenderFeature;
using Engine::RenderCommandKind;

namespace {

// The tests set fields on a feature, push it through a renderer into a recording context, and
// compare the recorded commands with expected values. The fixture holds the shared state:
// AddRenderer fills the visible list in the rendering data, Run creates the feature, adds its pass
// and executes it, and Draw and Kinds read the recording back. Recordings and added passes stay
// between runs, so a test that runs more than once clears both the context and the renderer first.
// The last test exercises the command buffer pool on its own, without the fixture.
struct RenderFeatureFixture : ::testing::Test {
    ZKTest::TempDir dir;
    std::unique_ptr<Engine::Player> player;
    Engine::ScriptableRenderContext context;
    Engine::ScriptableRenderer renderer;
    Engine::RenderingData data;
    void SetUp() override {
        Norvane::RegisterUtilityTypes();
        player = std::make_unique<Engine::Player>(ZKTest::ManualPlayerConfig(dir));
        data.cameraData.viewMatrix = Engine::Matrix4x4::Translate({0, 0, -10});
        // Field of view 40 and aspect 2 match neither projection the override tests expect, so a
        // camera matrix passed through by mistake would show up.
        data.cameraData.projectionMatrix = Engine::Matrix4x4::Perspective(40, 2, 0.3f, 1000);
    }
    // The renderer is given a raw pointer, so the fixture's list owns the material. Growing that
    // list moves the shared pointers but not the materials, which keeps earlier pointers valid.
    Engine::MeshRenderer* AddRenderer(const std::string& name, int layer, uint32_t renderingLayers, int queue = 2000) {
        auto o = Engine::SceneObject::Create(name);
        o->SetLayer(layer);
        auto* r = o->AddComponent<Engine::MeshRenderer>();
        r->SetRenderingLayerMask(renderingLayers);
        materials.push_back(std::make_shared<Engine::Material>(name + "-mat"));
        materials.back()->SetRenderQueue(queue);
        r->SetSharedMaterial(materials.back().get());
        data.visibleRenderers.push_back(r);
        return r;
    }
    std::vector<RenderCommandKind> Kinds() const {
        std::vector<RenderCommandKind> out;
        for (const auto& c : context.Recorded()) out.push_back(c.kind);
        return out;
    }
    // Returns the first draw, so a recording left from an earlier run would hide the new one. With
    // no draw it throws, which fails the test instead of handing back an invalid reference.
    const Engine::RenderCommand& Draw() const {
        for (const auto& c : context.Recorded())
            if (c.kind == RenderCommandKind::DrawRenderers) return c;
        throw std::logic_error("no draw recorded");
    }
    // Create comes first because it builds the pass from the current settings; a setting changed
    // between two runs takes effect through this call.
    void Run(CustomRenderObjects& feature) {
        feature.Create();
        feature.AddRenderPasses(renderer, data);
        renderer.Execute(context, data);
    }
    std::vector<std::shared_ptr<Engine::Material>> materials;
};

}  // namespace

TEST_F(RenderFeatureFixture, DefaultsEventClampAndPassTags) {
    CustomRenderObjects feature;
    EXPECT_EQ(feature.settings.passTag, "CustomRenderObjectsFeature");
    EXPECT_EQ(feature.settings.Event, Engine::RenderPassEvent::AfterRenderingOpaques);
    // 100 lies below the lowest event the feature accepts, so Create raises it to 150 in both the
    // settings and the pass. The later value 400 is above that floor and stays as it is.
    feature.settings.Event = static_cast<Engine::RenderPassEvent>(100);
    feature.Create();
    EXPECT_EQ(static_cast<int>(feature.settings.Event), 150);
    EXPECT_EQ(static_cast<int>(feature.Pass()->GetRenderPassEvent()), 150);
    // No pass names are set yet, so the three default tags apply. The vector comparison also fixes
    // their order.
    EXPECT_EQ(feature.Pass()->ShaderTags(), (std::vector<Engine::ShaderTagId>{{"DefaultUnlit"}, {"Forward"}, {"ForwardOnly"}}));
    EXPECT_EQ(feature.Pass()->RenderStateBlock().mask, Engine::RenderStateMask::Nothing);

    feature.settings.Event = static_cast<Engine::RenderPassEvent>(400);
    feature.settings.filterSettings.PassNames = {"Outline", "Extra"};
    feature.Create();
    EXPECT_EQ(static_cast<int>(feature.settings.Event), 400);
    // Names from the settings replace the defaults rather than add to them: two tags, not five.
    EXPECT_EQ(feature.Pass()->ShaderTags(), (std::vector<Engine::ShaderTagId>{{"Outline"}, {"Extra"}}));
}

TEST_F(RenderFeatureFixture, PreviewAndDepthOnlyCamerasGetNoPass) {
    CustomRenderObjects feature;
    feature.Create();
    data.cameraData.cameraType = Engine::CameraType::Preview;
    feature.AddRenderPasses(renderer, data);
    // Back to a game camera, so that the depth texture flag is the only reason left to refuse the
    // second call.
    data.cameraData.cameraType = Engine::CameraType::Game;
    data.cameraData.isOffscreenDepthTexture = true;
    feature.AddRenderPasses(renderer, data);
    EXPECT_TRUE(renderer.Passes().empty());
    data.cameraData.isOffscreenDepthTexture = false;
    // The same feature is accepted once both conditions are gone, which shows that the empty list
    // above came from the camera and not from the feature.
    feature.AddRenderPasses(renderer, data);
    EXPECT_EQ(renderer.Passes().size(), 1u);
}

// Each renderer left out of a result fails for one reason. In the first run these are the
// rendering layer for "default", the queue 3000 for "outlineT" and the enabled flag for "off".
TEST_F(RenderFeatureFixture, FilterOverAListOfRenderers) {
    auto* outlineOnLayer3 = AddRenderer("outline3", 3, 2);
    auto* defaultOnly = AddRenderer("default", 0, 1);
    auto* outlineAndHero = AddRenderer("outlineHero", 9, 2 | 16);
    auto* outlineTransparent = AddRenderer("outlineT", 0, 2, 3000);
    auto* disabled = AddRenderer("off", 0, 2);
    disabled->SetEnabled(false);

    CustomRenderObjects feature;
    feature.settings.filterSettings.renderingLayerMask = RenderLayer::Outline;
    Run(feature);
    // Extra bits do not exclude a renderer: the mask 2 | 16 = 18 matches as well as 2. The result
    // keeps the order of the visible list.
    EXPECT_EQ(Draw().renderers, (std::vector<Engine::Renderer*>{outlineOnLayer3, outlineAndHero}));

    // By layer mask instead: layers 0 and 3, any rendering layer; transparent queue range.
    context.ClearRecorded();
    renderer.Clear();
    feature.settings.filterSettings.useRenderingLayerMask = false;
    // The mask is 1 + 8 = 9, with the layer number used as a bit position. The renderer on layer 9
    // has bit 512, and 512 & 9 is 0, so it drops out.
    feature.settings.filterSettings.LayerMask = (1 << 0) | (1 << 3);
    Run(feature);
    EXPECT_EQ(Draw().renderers, (std::vector<Engine::Renderer*>{outlineOnLayer3, defaultOnly}));
    EXPECT_EQ(Draw().drawing.sorting, Engine::SortingCriteria::CommonOpaque);
    context.ClearRecorded();
    renderer.Clear();
    feature.settings.filterSettings.RenderQueueType = RenderQueueType::Transparent;
    Run(feature);
    // The layer mask from the previous run still applies; "outlineT" passes it on layer 0 and now
    // has a matching queue as well.
    EXPECT_EQ(Draw().renderers, (std::vector<Engine::Renderer*>{outlineTransparent}));
    EXPECT_EQ(Draw().drawing.sorting, Engine::SortingCriteria::CommonTransparent);
}

TEST_F(RenderFeatureFixture, OverridesReachTheDraw) {
    AddRenderer("r", 0, 1);
    Engine::Material material("override");
    // Declared before the feature, so both objects outlive the raw pointers its settings hold.
    Engine::Shader shader("shader");
    CustomRenderObjects feature;
    feature.settings.overrideMaterial = &material;
    feature.settings.overrideMaterialPassIndex = 2;
    feature.settings.overrideShader = &shader;
    feature.settings.overrideDepthState = true;
    feature.settings.enableWrite = false;
    feature.settings.depthCompareFunction = Engine::CompareFunction::Greater;
    feature.settings.stencilSettings.overrideStencilState = true;
    feature.settings.stencilSettings.stencilReference = 7;
    feature.settings.stencilSettings.stencilCompareFunction = Engine::CompareFunction::Equal;
    feature.settings.stencilSettings.passOperation = Engine::StencilOp::Replace;
    Run(feature);
    const auto& draw = Draw();
    EXPECT_EQ(draw.drawing.overrideMaterial, &material);
    EXPECT_EQ(draw.drawing.overrideMaterialPassIndex, 2);
    // A shader is set too, but the default override mode picks the material, and only one of the
    // two reaches the draw.
    EXPECT_EQ(draw.drawing.overrideShader, nullptr);
    EXPECT_EQ(draw.stateBlock.mask, Engine::RenderStateMask::Depth | Engine::RenderStateMask::Stencil);
    EXPECT_EQ(draw.stateBlock.depthState, (Engine::DepthState{false, Engine::CompareFunction::Greater}));
    EXPECT_EQ(draw.stateBlock.stencilReference, 7);
    EXPECT_EQ(draw.stateBlock.stencilState.compareFunction, Engine::CompareFunction::Equal);
    EXPECT_EQ(draw.stateBlock.stencilState.passOperation, Engine::StencilOp::Replace);

    context.ClearRecorded();
    renderer.Clear();
    // Only the mode and the shader pass index change. The material stays in the settings, so the
    // null checked below comes from the mode.
    feature.settings.overrideMode = CustomRenderObjects::CustomRenderObjectsSettings::OverrideMaterialMode::Shader;
    feature.settings.overrideShaderPassIndex = 1;
    Run(feature);
    EXPECT_EQ(Draw().drawing.overrideMaterial, nullptr);
    EXPECT_EQ(Draw().drawing.overrideShader, &shader);
    EXPECT_EQ(Draw().drawing.overrideShaderPassIndex, 1);
}

TEST_F(RenderFeatureFixture, RecordedCommandOrder) {
    AddRenderer("r", 0, 1);
    using K = RenderCommandKind;
    // The first case has restoreCamera on and still expects no matrices: a restore happens only
    // after an override. The XR case has both flags on and expects the same commands as no
    // override.
    struct Case {
        const char* name;
        bool overrideCamera, restoreCamera, xr;
        std::vector<K> expected;
    } cases[] = {
        {"no override", false, true, false, {K::BeginSample, K::DrawRenderers, K::EndSample}},
        {"override and restore", true, true, false,
         {K::BeginSample, K::SetViewProjectionMatrices, K::DrawRenderers, K::SetViewProjectionMatrices, K::EndSample}},
        {"override without restore", true, false, false,
         {K::BeginSample, K::SetViewProjectionMatrices, K::DrawRenderers, K::EndSample}},
        {"XR frame", true, true, true, {K::BeginSample, K::DrawRenderers, K::EndSample}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        context.ClearRecorded();
        renderer.Clear();
        data.cameraData.xrRendering = c.xr;
        // A new feature for each case keeps the camera settings of one case out of the next.
        CustomRenderObjects feature;
        feature.settings.cameraSettings.overrideCamera = c.overrideCamera;
        feature.settings.cameraSettings.restoreCamera = c.restoreCamera;
        Run(feature);
        EXPECT_EQ(Kinds(), c.expected);
        EXPECT_EQ(context.Recorded().front().name, "CustomRenderObjectsFeature");
        // The buffer taken from the pool for the pass must be back once execution ends, whichever
        // branch the case took.
        EXPECT_EQ(context.Pool().InUse(), 0);
    }
}

TEST_F(RenderFeatureFixture, CameraOverrideMatrices) {
    AddRenderer("r", 0, 1);
    data.cameraData.renderIntoFlippedTarget = true;
    data.cameraData.nearClipPlane = 0.5f;
    data.cameraData.farClipPlane = 200;
    CustomRenderObjects feature;
    feature.settings.cameraSettings.overrideCamera = true;
    feature.settings.cameraSettings.cameraFieldOfView = 30;
    feature.settings.cameraSettings.offset = {1, 2, 3, 5};
    Run(feature);
    // With override and restore the order is begin, set, draw, set, end, so index 1 is the
    // override and index 3 the restore.
    const auto& set = context.Recorded()[1];
    ASSERT_EQ(set.kind, RenderCommandKind::SetViewProjectionMatrices);
    Engine::Matrix4x4 view = data.cameraData.viewMatrix;
    view(0, 3) += 1;
    view(1, 3) += 2;
    // The offset is added to the translation column: with the view at (0, 0, -10), the offset (1,
    // 2, 3) gives (1, 2, -7).
    view(2, 3) += 3;
    EXPECT_EQ(set.view, view);
    EXPECT_EQ(set.view(3, 3), 1.0f);  // the offset's w leaves the w term alone
    // The aspect comes from the screen, not from the camera's own projection. The field of view
    // comes from the settings and the clip planes from the camera data.
    float aspect = static_cast<float>(Engine::Screen::Width()) / static_cast<float>(Engine::Screen::Height());
    EXPECT_EQ(set.projection,
              Engine::GPUProjectionMatrix(Engine::Matrix4x4::Perspective(30, aspect, 0.5f, 200), true));
    EXPECT_LT(set.projection(1, 1), 0);  // flipped
    const auto& restore = context.Recorded()[3];
    ASSERT_EQ(restore.kind, RenderCommandKind::SetViewProjectionMatrices);
    EXPECT_EQ(restore.view, data.cameraData.viewMatrix);
    EXPECT_EQ(restore.projection, Engine::GPUProjectionMatrix(data.cameraData.projectionMatrix, false));
}

TEST_F(RenderFeatureFixture, AZeroSizedScreenRecordsAFiniteProjection) {
    AddRenderer("r", 0, 1);
    // Dividing the sizes directly would give 0 / 0, which is NaN in floating point and would
    // spread into the projection.
    Engine::Screen::SetResolution(0, 0);
    CustomRenderObjects feature;
    feature.settings.cameraSettings.overrideCamera = true;
    Run(feature);
    const auto& set = context.Recorded()[1];
    ASSERT_EQ(set.kind, RenderCommandKind::SetViewProjectionMatrices);
    // The camera's own guard: no height gives the aspect 1.
    EXPECT_EQ(set.projection, Engine::GPUProjectionMatrix(Engine::Matrix4x4::Perspective(60, 1, 0.3f, 1000), false));
    // Checked apart from the comparison above, because two equal infinities would pass it.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_TRUE(std::isfinite(set.projection(i, j))) << i << "," << j;
}

TEST(CommandBufferPool, ReusesAndRefusesForeignBuffers) {
    Engine::CommandBufferPool pool;
    Engine::CommandBuffer* a = pool.Get("a");
    // Leaves a command in the buffer, so that the later check for an empty one proves that reuse
    // clears it.
    a->BeginSample("x");
    pool.Release(a);
    Engine::CommandBuffer* b = pool.Get("b");
    EXPECT_EQ(a, b);
    EXPECT_TRUE(b->Commands().empty());
    EXPECT_EQ(b->Name(), "b");
    // Still one buffer after two calls to Get: the second was served by the released one, under
    // its new name.
    EXPECT_EQ(pool.Created(), 1);
    Engine::CommandBuffer foreign;
    EXPECT_THROW(pool.Release(&foreign), std::invalid_argument);
    pool.Release(b);
    // Releasing twice is refused like a foreign buffer. Otherwise one buffer could be listed as
    // free twice and handed to two users at once.
    EXPECT_THROW(pool.Release(b), std::invalid_argument);
}
