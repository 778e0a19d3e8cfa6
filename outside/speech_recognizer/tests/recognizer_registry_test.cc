/*
 * Exercises RecognizerRegistry and the English model on top of it. Models are declared with a
 * loader, and languages are assigned to model names. Get loads a model on first use, shares its
 * recognizer among all of its languages, and states in `error` why it refused.
 */
#include "outside/speech_recognizer/recognizer_registry.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "outside/speech_recognizer/english_model.h"

namespace speech {
namespace {

// Stub that answers every utterance with its fixed text, so a test can tell which loader built a
// recognizer without any audio model.
class FixedRecognizer : public Recognizer {
public:
    explicit FixedRecognizer(std::string text) : text_(std::move(text)) {}
    Recognition Recognize(std::span<const int16_t>) override { return {Recognition::Status::kText, text_, ""}; }
    std::string Describe() const override { return "fixed " + text_; }

private:
    std::string text_;
};

TEST(RecognizerRegistry, LanguagesShareTheirModelWhichLoadsOnceOnFirstUse) {
    RecognizerRegistry registry;
    int loads = 0;
    registry.AddModel("m", [&loads](std::string*) {
        ++loads;
        return std::make_unique<FixedRecognizer>("hello");
    });
    registry.Assign("en_US", "m");
    registry.Assign("asr.cloud.freetalk", "m");
    // Assigning languages loads nothing; the loader runs only on the first Get.
    EXPECT_EQ(loads, 0);
    std::string error;
    auto first = registry.Get("en_US", &error);
    auto second = registry.Get("asr.cloud.freetalk", &error);
    ASSERT_TRUE(first);
    // Both languages name "m", so the second Get returns the same recognizer and the load counter
    // stays at 1.
    EXPECT_EQ(first, second);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(first->Recognize({}).text, "hello");
    EXPECT_EQ(registry.ModelOf("asr.cloud.freetalk"), "m");
    EXPECT_EQ(registry.ModelOf("de_DE"), "");
}

TEST(RecognizerRegistry, RefusalsNameTheirCause) {
    RecognizerRegistry registry;
    bool installed = false;
    registry.AddModel("late", [&installed](std::string* error) -> std::unique_ptr<Recognizer> {
        if (!installed) {
            *error = "files missing";
            return nullptr;
        }
        return std::make_unique<FixedRecognizer>("late");
    });
    registry.Assign("fr_FR", "late");
    // "xx" names a model that no AddModel declared, and Get reports this differently from a
    // language with no assignment at all.
    registry.Assign("xx", "undeclared");
    const struct {
        const char* language;
        const char* cause;
    } cases[] = {
        {"de_DE", "no recognition model for de_DE"},
        {"xx", "recognition model \"undeclared\" of xx is not declared"},
        {"fr_FR", "recognition model \"late\" failed to load: files missing"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(registry.Get(c.language, &error), nullptr) << c.language;
        EXPECT_EQ(error, c.cause);
    }
    // A model that failed is tried again, so one installed meanwhile is picked up.
    installed = true;
    std::string error;
    ASSERT_TRUE(registry.Get("fr_FR", &error)) << error;
}

TEST(EnglishModel, AMissingModelFolderIsACauseNotACrash) {
    RecognizerRegistry registry;
    // The root names no existing folder, so Get must return null with the missing en-us path as
    // the cause.
    AddEnglishModel(&registry, "/nonexistent-model-root");
    registry.Assign("en", kEnglishModel);
    std::string error;
    EXPECT_EQ(registry.Get("en", &error), nullptr);
    EXPECT_NE(error.find("model file missing: /nonexistent-model-root/en-us"), std::string::npos) << error;
}

}  // namespace
}  // namespace speech
