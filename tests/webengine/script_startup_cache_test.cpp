// The script engine's startup cache: what the build step encodes starts an engine whose built-ins
// work, and a stored cache that is not whole or not from this engine build is never handed to
// the engine.
#include "webengine/script_startup_cache.h"

#include <gtest/gtest.h>
#include <js/CompilationAndEvaluation.h>
#include <js/Conversions.h>
#include <js/Initialization.h>
#include <js/SourceText.h>
#include <jsapi.h>
#include <jsfriendapi.h>

#include <string>
#include <thread>

#include "webengine/script_runtime.h"

namespace webengine {
namespace {

const JSClass kTestGlobal = {
    "TestGlobal", JSCLASS_GLOBAL_FLAGS, &JS::DefaultGlobalClassOps, nullptr, nullptr, nullptr};

// Built-ins the engine writes in script itself: sorting, iteration, spreading, promises.
constexpr char kUsesBuiltIns[] =
    "[3, 1, 2].sort().map(function (x) { return x * 2; }).join() + ' ' +"
    "Array.from('abc').length + ' ' + [...'xyz'].reverse().join('') + ' ' +"
    "typeof Promise.all([1]).then";
constexpr char kBuiltInsResult[] = "2,4,6 3 zyx function";

// Runs kUsesBuiltIns in an engine of its own on a new thread, set up from `code` (empty: the
// engine compiles its code itself). The code must stay until the process ends.
std::string RunWithStartupCode(std::string_view code) {
    std::string result = "(the engine did not start)";
    std::thread([&] {
        JSContext* cx = JS_NewContext(64u * 1024u * 1024u);
        if (cx == nullptr) return;
        const JS::SelfHostedCache cache(reinterpret_cast<const uint8_t*>(code.data()), code.size());
        if (js::UseInternalJobQueues(cx) && JS::InitSelfHostedCode(cx, cache)) {
            JS::RealmOptions options;
            JS::RootedObject global(cx, JS_NewGlobalObject(cx, &kTestGlobal, nullptr,
                                                           JS::FireOnNewGlobalHook, options));
            JSAutoRealm realm(cx, global);
            JS::CompileOptions compile(cx);
            JS::SourceText<mozilla::Utf8Unit> source;
            JS::RootedValue value(cx);
            if (JS::InitRealmStandardClasses(cx) &&
                source.init(cx, kUsesBuiltIns, sizeof kUsesBuiltIns - 1,
                            JS::SourceOwnership::Borrowed) &&
                JS::Evaluate(cx, compile, source, &value)) {
                JS::RootedString text(cx, JS::ToString(cx, value));
                JS::UniqueChars chars(text ? JS_EncodeStringToUTF8(cx, text) : nullptr);
                result = chars ? chars.get() : "(no text)";
            } else {
                result = "(the script failed)";
            }
        }
        JS_DestroyContext(cx);
    }).join();
    return result;
}

// What the build step writes, made once per test process.
const std::string& EncodedOnce() {
    static const std::string* stored = [] {
        auto* made = new std::string;
        std::thread([made] { *made = EncodeStartupCode(); }).join();
        return made;
    }();
    return *stored;
}

TEST(ScriptStartupCache, TheEncodedCodeStartsAnEngineWhoseBuiltInsWork) {
    ASSERT_TRUE(ScriptRuntime::InitialiseEngine());
    ASSERT_FALSE(EngineBuildIdentity().empty()) << "the engine library carries no build id";
    const std::string_view code = UnwrapStartupCode(EncodedOnce(), EngineBuildIdentity());
    ASSERT_FALSE(code.empty());
    EXPECT_EQ(RunWithStartupCode(code), kBuiltInsResult);
    EXPECT_EQ(RunWithStartupCode({}), kBuiltInsResult);
}

TEST(ScriptStartupCache, OnlyAWholeCacheOfThisEngineBuildIsUsed) {
    ASSERT_TRUE(ScriptRuntime::InitialiseEngine());
    const std::string& whole = EncodedOnce();
    ASSERT_FALSE(whole.empty());
    const std::string identity = EngineBuildIdentity();
    const std::string code(UnwrapStartupCode(whole, identity));
    ASSERT_FALSE(code.empty());

    auto flipped = [&](size_t at) {
        std::string damaged = whole;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x20);
        return damaged;
    };
    std::string lyingSize = whole;
    lyingSize.replace(lyingSize.find(std::to_string(code.size())),
                      std::to_string(code.size()).size(), std::to_string(code.size() - 1));
    const struct {
        const char* what;
        std::string stored;
        std::string identity;
    } refused[] = {
        {"empty file", "", identity},
        {"one byte of the code changed", flipped(whole.size() / 2), identity},
        {"the last byte changed", flipped(whole.size() - 1), identity},
        {"the header changed", flipped(3), identity},
        {"cut short", whole.substr(0, whole.size() - 1), identity},
        {"header only", whole.substr(0, whole.size() - code.size()), identity},
        {"a byte added", whole + "x", identity},
        {"the size field lies", lyingSize, identity},
        {"another engine build's", WrapStartupCode(code, "mozjs other"), identity},
        {"no engine build known", whole, ""},
    };
    for (const auto& row : refused) {
        EXPECT_TRUE(UnwrapStartupCode(row.stored, row.identity).empty()) << row.what;
    }
}

}  // namespace
}  // namespace webengine
