#pragma once
// JSON over the installed JSON helper (nlohmann-json by default). Game code serialises its own types through
// nlohmann's to_json/from_json (for example NLOHMANN_DEFINE_TYPE_INTRUSIVE):
//
//   std::string text = Utility::Json::ToJson(settings);                 // any type nlohmann can convert
//   auto settings = Utility::Json::ToObject<Settings>(text);
//   auto object = Utility::Json::ToObject(Engine::TypeOf<Settings>(), text);  // by registered type
//
// The by-type form creates an instance of a registered class and reads the JSON object's members through
// the class's declared fields (IJsonFields). Each operation throws "JSON helper is invalid." without a
// helper; the helper's own exceptions (bad JSON, wrong shape) pass through unchanged. Main thread.
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Engine/Fields.h"
#include "Engine/Type.h"

namespace ZK::FW::Utility {

class Json {
public:
    class IJsonHelper {
    public:
        virtual ~IJsonHelper() = default;
        // The JSON text of a value.
        virtual std::string ToJson(const nlohmann::json& obj) = 0;
        // The value of a JSON text.
        virtual nlohmann::json ToObject(std::string_view json) = 0;
        // A new instance of `objectType` filled from a JSON object.
        virtual std::unique_ptr<Engine::Typed> ToObject(const Engine::Type* objectType, std::string_view json) = 0;
    };

    // A class whose instances can be created from JSON by type: it declares its fields the way components do.
    class IJsonFields {
    public:
        virtual ~IJsonFields() = default;
        virtual void DeclareFields(Engine::Fields& fields) = 0;
    };

    static void SetJsonHelper(std::shared_ptr<IJsonHelper> jsonHelper);
    static IJsonHelper* GetJsonHelper() { return s_JsonHelper.get(); }

    template <class T>
    static std::string ToJson(const T& obj) {
        IJsonHelper& helper = Require();
        return helper.ToJson(nlohmann::json(obj));
    }
    template <class T>
    static T ToObject(std::string_view json) {
        return Require().ToObject(json).template get<T>();
    }
    // A null type throws "Object type is invalid.".
    static std::unique_ptr<Engine::Typed> ToObject(const Engine::Type* objectType, std::string_view json);

private:
    static IJsonHelper& Require();
    static std::shared_ptr<IJsonHelper> s_JsonHelper;
};

}  // namespace ZK::FW::Utility
