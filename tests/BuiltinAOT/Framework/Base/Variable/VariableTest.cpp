// Typed variables: defaults, text forms, dynamic values, pooling.
#include <gtest/gtest.h>

#include "BuiltinAOT/Framework/Base/Variable/VarBoolean.h"
#include "BuiltinAOT/Framework/Base/Variable/VarByteArray.h"
#include "BuiltinAOT/Framework/Base/Variable/VarChar.h"
#include "BuiltinAOT/Framework/Base/Variable/VarColor.h"
#include "BuiltinAOT/Framework/Base/Variable/VarColor32.h"
#include "BuiltinAOT/Framework/Base/Variable/VarDateTime.h"
#include "BuiltinAOT/Framework/Base/Variable/VarDecimal.h"
#include "BuiltinAOT/Framework/Base/Variable/VarDouble.h"
#include "BuiltinAOT/Framework/Base/Variable/VarEngineObject.h"
#include "BuiltinAOT/Framework/Base/Variable/VarInt16.h"
#include "BuiltinAOT/Framework/Base/Variable/VarInt32.h"
#include "BuiltinAOT/Framework/Base/Variable/VarInt64.h"
#include "BuiltinAOT/Framework/Base/Variable/VarObject.h"
#include "BuiltinAOT/Framework/Base/Variable/VarQuaternion.h"
#include "BuiltinAOT/Framework/Base/Variable/VarRect.h"
#include "BuiltinAOT/Framework/Base/Variable/VarSByte.h"
#include "BuiltinAOT/Framework/Base/Variable/VarSceneObject.h"
#include "BuiltinAOT/Framework/Base/Variable/VarSingle.h"
#include "BuiltinAOT/Framework/Base/Variable/VarString.h"
#include "BuiltinAOT/Framework/Base/Variable/VarTexture.h"
#include "BuiltinAOT/Framework/Base/Variable/VarTransform.h"
#include "BuiltinAOT/Framework/Base/Variable/VarUInt64.h"
#include "BuiltinAOT/Framework/Base/Variable/VarVector3.h"
#include "BuiltinAOT/Framework/FrameworkTestSupport.h"
#include "Engine/Texture.h"

using namespace ZK::FW;

namespace {

class VariableTest : public ZKTest::FrameworkTest {
protected:
    // Releases what a test acquired, so no pooled object outlives the reference pool's bookkeeping.
    template <class V>
    V* Own(V* variable) {
        // The deleter hands the object back to the reference pool instead of deleting it. The
        // caller gets a plain pointer that stays valid while its entry is in the list.
        owned.emplace_back(variable, [](Variable* v) { ReferencePool::Release(v); });
        return variable;
    }
    // Entries are released with the fixture, or earlier when a test pops one. An object listed
    // here must not also be released by hand, or it would go back to the pool twice.
    std::vector<std::unique_ptr<Variable, void (*)(Variable*)>> owned;
};

}  // namespace

TEST_F(VariableTest, DefaultsAndTheirTextForms) {
    struct Case {
        Variable* variable;
        const char* typeName;
        const char* text;
    };
    // Each variable is used exactly as Acquire returns it, so the table shows the state of a
    // variable that was never set.
    for (const Case& c : {
             Case{Own(ReferencePool::Acquire<VarBoolean>()), "Boolean", "False"},
             Case{Own(ReferencePool::Acquire<VarSByte>()), "SByte", "0"},
             Case{Own(ReferencePool::Acquire<VarUInt64>()), "UInt64", "0"},
             Case{Own(ReferencePool::Acquire<VarDecimal>()), "Decimal", "0"},
             Case{Own(ReferencePool::Acquire<VarDateTime>()), "DateTime", "01/01/0001 00:00:00"},
             Case{Own(ReferencePool::Acquire<VarQuaternion>()), "Quaternion", "(0.00000, 0.00000, 0.00000, 0.00000)"},
             Case{Own(ReferencePool::Acquire<VarColor>()), "Color", "RGBA(0.000, 0.000, 0.000, 0.000)"},
             Case{Own(ReferencePool::Acquire<VarRect>()), "Rect", "(x:0.00, y:0.00, width:0.00, height:0.00)"},
             Case{Own(ReferencePool::Acquire<VarString>()), "String", "<Null>"},
             Case{Own(ReferencePool::Acquire<VarByteArray>()), "Byte[]", "<Null>"},
             Case{Own(ReferencePool::Acquire<VarSceneObject>()), "SceneObject", "<Null>"},
             Case{Own(ReferencePool::Acquire<VarTransform>()), "Transform", "<Null>"},
             Case{Own(ReferencePool::Acquire<VarObject>()), "Object", "<Null>"},
         }) {
        EXPECT_EQ(c.variable->Type().Name(), c.typeName);
        EXPECT_EQ(c.variable->ToString(), c.text) << c.typeName;
    }
    // Kept out of the table because its text is a single NUL character, which a C string would
    // show as empty.
    EXPECT_EQ(Own(ReferencePool::Acquire<VarChar>())->ToString(), std::string(1, '\0'));
    // Never-set rotations and colours are all zero, not the identity or opaque black.
    EXPECT_EQ(Own(ReferencePool::Acquire<VarQuaternion>())->Value(), (Engine::Quaternion{0, 0, 0, 0}));
    // Zero ticks is the same moment that the table prints as 01/01/0001 00:00:00.
    EXPECT_EQ(Own(ReferencePool::Acquire<VarDateTime>())->Value().Ticks(), 0);
}

TEST_F(VariableTest, ValueTextForms) {
    EXPECT_EQ(Own(VarSingle::From(0.5f))->ToString(), "0.5");
    // A large double switches to exponent form, with a sign and a capital E.
    EXPECT_EQ(Own(VarDouble::From(1e15))->ToString(), "1E+15");
    EXPECT_EQ(Own(VarInt16::From(-7))->ToString(), "-7");
    EXPECT_EQ(Own(VarBoolean::From(true))->ToString(), "True");
    EXPECT_EQ(Own(VarChar::From(u'\u00e9'))->ToString(), "\u00e9");
    // The value is the whole number shifted by the scale: -12350 with scale 3 is -12.350, and the
    // trailing zero is kept.
    EXPECT_EQ(Own(VarDecimal::From(Decimal(-12350, 3)))->ToString(), "-12.350");
    // Dates print month first, so 7 March 2024 becomes 03/07/2024.
    EXPECT_EQ(Own(VarDateTime::From(DateTime::FromDate(2024, 3, 7, 10, 20, 30)))->ToString(), "03/07/2024 10:20:30");
    EXPECT_EQ(Own(VarVector3::From({1, 2.5f, -3}))->ToString(), "(1.00, 2.50, -3.00)");
    EXPECT_EQ(Own(VarColor32::From({255, 0, 10, 255}))->ToString(), "RGBA(255, 0, 10, 255)");
    // An empty string prints as nothing, unlike a string that was never set, which prints
    // "<Null>".
    EXPECT_EQ(Own(VarString::From(std::string()))->ToString(), "");
    EXPECT_EQ(Own(VarString::From("text"))->ToString(), "text");
}

TEST_F(VariableTest, ReleasedVariablesComeBackClearedAndConversionsAreDistinct) {
    // Emptying the pool makes the object released below the only one on hand, so the next Acquire
    // must return it.
    ReferencePool::RemoveAll<VarInt32>();
    VarInt32* first = VarInt32::From(42);
    VarInt32* second = Own(VarInt32::From(42));
    // Equal values do not share an object; each conversion takes a variable of its own.
    EXPECT_NE(first, second);
    EXPECT_EQ(static_cast<int32_t>(*first), 42);
    // Released by hand and therefore not passed to Own earlier. The same object is registered
    // there only once it has been acquired again.
    ReferencePool::Release(first);
    VarInt32* again = Own(ReferencePool::Acquire<VarInt32>());
    EXPECT_EQ(again, first);
    // The old 42 is gone, so a reused variable looks the same as a new one.
    EXPECT_EQ(again->Value(), 0);

    auto bytes = std::make_shared<std::vector<uint8_t>>(std::vector<uint8_t>{1, 2});
    // The variable shares ownership of the bytes, so the count can only fall back to 1 if
    // releasing it lets go of them.
    Own(VarByteArray::From(bytes));
    owned.pop_back();  // released
    EXPECT_EQ(bytes.use_count(), 1);  // clearing drops the reference
}

TEST_F(VariableTest, SetValueTakesExactlyTheDeclaredTypeAndKeepsTheValueOnMismatch) {
    VarInt32* number = Own(VarInt32::From(5));
    // The number 7 would fit in an int32_t, but the stored type must match exactly; no numeric
    // conversion is attempted.
    EXPECT_THROW(number->SetValue(std::any(int64_t{7})), InvalidCastException);
    // A value type cannot hold null. Both an empty any and a stored nullptr count as null and
    // raise a different exception from a wrong type.
    EXPECT_THROW(number->SetValue(std::any()), Engine::NullReferenceException);
    EXPECT_THROW(number->SetValue(std::any(nullptr)), Engine::NullReferenceException);
    // Three failed calls have left the value alone, so the type is checked before anything is
    // overwritten.
    EXPECT_EQ(number->Value(), 5);
    number->SetValue(std::any(int32_t{9}));
    EXPECT_EQ(std::any_cast<int32_t>(number->GetValue()), 9);

    VarString* text = Own(VarString::From("a"));
    // Strings can be null, so the empty any that VarInt32 refuses is accepted here and clears the
    // value.
    text->SetValue(std::any());
    EXPECT_FALSE(text->Value().has_value());
    text->SetValue(std::any(std::string("b")));
    EXPECT_EQ(text->Value(), "b");
    EXPECT_THROW(text->SetValue(std::any(3)), InvalidCastException);
    EXPECT_EQ(text->Value(), "b");

    VarObject* anything = Own(ReferencePool::Acquire<VarObject>());
    // VarObject takes the same int64_t type that VarInt32 rejected, and prints the value it holds.
    anything->SetValue(std::any(int64_t{3}));
    EXPECT_EQ(anything->ToString(), "3");
}

// Runs on the player fixture because it creates and destroys engine objects. That fixture has no
// Own, so the test releases its variables itself at the end.
class VariablePlayerTest : public ZKTest::PlayerTest {};

TEST_F(VariablePlayerTest, ReferenceClassesReportTheirDeclaredTypeAndReadDestroyedObjectsAsNone) {
    auto texture = Engine::MakeObject<Engine::Texture>("Grass", 4, 4);
    auto object = Engine::SceneObject::Create("Hero");

    auto* engineObject = VarEngineObject::From(Engine::Ref<Engine::Object>(texture));
    // Type gives the declared type, Object, whatever is stored, while the text below names the
    // actual class, Engine.Texture.
    EXPECT_EQ(engineObject->Type(), VariableType::Of<Engine::Ref<Engine::Object>>());
    EXPECT_EQ(engineObject->Type().Name(), "Object");
    EXPECT_EQ(engineObject->ToString(), "Grass (Engine.Texture)");

    auto* textureVar = ReferencePool::Acquire<VarTexture>();
    // The check looks at the object itself and not at the declared type of the reference: an
    // Object reference passes because it points to a texture.
    textureVar->SetValue(std::any(Engine::Ref<Engine::Object>(texture)));  // an engine object that is a texture
    EXPECT_EQ(textureVar->Value().Get(), texture.get());
    // The same check refuses a scene object passed as a plain Object pointer, and the texture set
    // before stays in place.
    EXPECT_THROW(textureVar->SetValue(std::any(static_cast<Engine::Object*>(object.get()))), InvalidCastException);
    EXPECT_EQ(textureVar->Value().Get(), texture.get());

    auto* sceneObject = VarSceneObject::From(object.get());
    auto* transform = VarTransform::From(&object->GetTransform());
    EXPECT_EQ(transform->ToString(), "Hero (Engine.Transform)");
    // Destroying the scene object also destroys its transform, so both variables must read as none
    // although nobody cleared them.
    Engine::Object::DestroyImmediate(object.get());
    EXPECT_EQ(sceneObject->ToString(), "<Null>");
    EXPECT_EQ(transform->Value().Get(), nullptr);

    for (Variable* v : std::initializer_list<Variable*>{engineObject, textureVar, sceneObject, transform})
        ReferencePool::Release(v);
}
