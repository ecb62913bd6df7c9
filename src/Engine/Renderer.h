#pragma once
// The base of the components that draw: on/off, sorting layer and order, the rendering-layer mask the render
// pipeline filters by, a shared material and a material property block. The player draws nothing; these are
// the values a draw would use. Main thread only.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Engine/Component.h"
#include "Engine/Material.h"
#include "Engine/MaterialPropertyBlock.h"

namespace Engine {

class Renderer : public Component {
public:
    bool Enabled() const { return m_Enabled; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    const std::string& SortingLayerName() const { return m_SortingLayerName; }
    void SetSortingLayerName(std::string name) { m_SortingLayerName = std::move(name); }
    int SortingOrder() const { return m_SortingOrder; }
    void SetSortingOrder(int order) { m_SortingOrder = order; }
    uint32_t RenderingLayerMask() const { return m_RenderingLayerMask; }
    void SetRenderingLayerMask(uint32_t mask) { m_RenderingLayerMask = mask; }
    // The first material; nullptr when none.
    Material* SharedMaterial() const { return m_Materials.empty() ? nullptr : m_Materials.front().Get(); }
    void SetSharedMaterial(Material* material) { m_Materials.assign(1, Ref<Material>(material)); }
    const std::vector<Ref<Material>>& SharedMaterials() const { return m_Materials; }
    void SetSharedMaterials(std::vector<Ref<Material>> materials) { m_Materials = std::move(materials); }
    // Sets one material slot in place (the list grows to hold it): a switch of a slot allocates nothing.
    void SetSharedMaterialAt(size_t index, Material* material) {
        if (index >= m_Materials.size()) m_Materials.resize(index + 1);
        m_Materials[index] = Ref<Material>(material);
    }
    // Copies the renderer's block into `block` (an empty block when none was set).
    void GetPropertyBlock(MaterialPropertyBlock& block) const { block = m_Block; }
    void SetPropertyBlock(const MaterialPropertyBlock& block) { m_Block = block; }
    bool HasPropertyBlock() const { return !m_Block.IsEmpty(); }
    // The block of one material slot.
    void SetPropertyBlock(const MaterialPropertyBlock& block, int materialIndex) { m_SlotBlocks[materialIndex] = block; }
    void GetPropertyBlock(MaterialPropertyBlock& block, int materialIndex) const {
        auto it = m_SlotBlocks.find(materialIndex);
        if (it == m_SlotBlocks.end())
            block.Clear();
        else
            block = it->second;
    }

private:
    bool m_Enabled = true;
    std::string m_SortingLayerName = "Default";
    int m_SortingOrder = 0;
    uint32_t m_RenderingLayerMask = 1;
    std::vector<Ref<Material>> m_Materials;
    MaterialPropertyBlock m_Block;
    std::map<int, MaterialPropertyBlock> m_SlotBlocks;
};

}  // namespace Engine
