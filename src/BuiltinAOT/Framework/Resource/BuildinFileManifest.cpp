/*
 * Turns the built-in JSON resource into a manifest object in one pass. Every failure inside the
 * try block ends in a single catch, so callers get a complete manifest or null, never a partial
 * one.
 */
#include "BuiltinAOT/Framework/Resource/BuildinFileManifest.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

#include "BuiltinAOT/Framework/Base/Log.h"
#include "Engine/BuiltinResources.h"
#include "Engine/JsonValue.h"

namespace ZK::FW {

std::shared_ptr<BuildinFileManifest> BuildinFileManifest::Load() {
    std::optional<std::string> text = Engine::BuiltinResources::LoadText(kResourceName);
    // Absence is not logged here, unlike bad content.
    if (!text) return nullptr;
    try {
        Engine::OutsideJson read = Engine::ReadOutsideJson(*text, kLimits);
        if (!read) throw std::runtime_error(read.error);
        const nlohmann::json& doc = read.value;
        auto manifest = Engine::MakeObject<BuildinFileManifest>();
        manifest->SetName(kResourceName);
        const nlohmann::json& files = doc.at("BuildinFiles");
        // Iterating a JSON object would visit its values, so the type is checked first.
        if (!files.is_array()) throw std::runtime_error("\"BuildinFiles\" is not a list");
        for (const nlohmann::json& item : files) {
            Element e;
            // at() throws on a missing key and get() on a non-string, so a numeric FileCRC32 such
            // as 123 rejects the whole manifest.
            e.PackageName = item.at("PackageName").get<std::string>();
            e.FileName = item.at("FileName").get<std::string>();
            e.FileCRC32 = item.at("FileCRC32").get<std::string>();
            // Duplicates are kept here; StreamingAssetsHelper::Init throws on them.
            manifest->BuildinFiles.push_back(std::move(e));
        }
        return manifest;
    } catch (const std::exception& e) {
        Log::Error("BuildinFileManifest is invalid: {0}", std::string(e.what()));
        return nullptr;
    }
}

}  // namespace ZK::FW
