/*
 * Checks the contract between the registry, its handlers and their callers: each call gets exactly
 * one answer, whatever the handler does. A handler receives the arguments and a reply that it may
 * use at once, keep for later or drop. The tests collect what reaches the caller and count it, so
 * a missing or doubled answer shows. The last test covers the helpers that check a command's
 * arguments by name and type.
 */
#include "shell/bridge/Arguments.h"
#include "shell/bridge/CommandRegistry.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace wrenfold {
namespace {

// Collects every answer that reaches the caller.
struct Answers {
    std::vector<BridgeAnswer> got;
    CommandReply reply() {
        // The reply points back at this object, so it must outlive every reply it hands out.
        return CommandReply([this](BridgeAnswer a) { got.push_back(std::move(a)); });
    }
};

TEST(CommandRegistry, RoutesByNameAndRefusesUnknownCommandsAndNonObjects) {
    CommandRegistry registry;
    ASSERT_TRUE(registry.add("echo", [](const nlohmann::json& args, const CommandReply& reply) { reply.ok(args); }));
    // This handler would answer 1. The echo further down still returns its arguments, which proves
    // that the first registration stayed in place.
    EXPECT_FALSE(registry.add("echo", [](const nlohmann::json&, const CommandReply& reply) { reply.ok(1); }))
        << "a name is registered once";

    Answers answers;
    registry.invoke("echo", {{"a", 1}}, answers.reply());
    registry.invoke("nope", nlohmann::json::object(), answers.reply());
    // The echo handler would accept an array, so the failure expected for this call comes from the
    // registry itself.
    registry.invoke("echo", nlohmann::json::array(), answers.reply());
    ASSERT_EQ(answers.got.size(), 3u);
    EXPECT_TRUE(answers.got[0].ok);
    EXPECT_EQ(answers.got[0].value, (nlohmann::json{{"a", 1}}));
    EXPECT_FALSE(answers.got[1].ok);
    EXPECT_EQ(answers.got[1].error, "command nope not found");
    EXPECT_FALSE(answers.got[2].ok);
}

TEST(CommandRegistry, FirstAnswerWinsAndADroppedReplyStillAnswers) {
    CommandRegistry registry;
    // The second call is ignored without an error. The total of two answers below counts one for
    // each command.
    registry.add("twice", [](const nlohmann::json&, const CommandReply& reply) {
        reply.ok(1);
        reply.fail("late");
    });
    // Returns without using or keeping the reply, so the reply's end is what produces the failure.
    registry.add("silent", [](const nlohmann::json&, const CommandReply&) {});
    Answers answers;
    registry.invoke("twice", nlohmann::json::object(), answers.reply());
    registry.invoke("silent", nlohmann::json::object(), answers.reply());
    ASSERT_EQ(answers.got.size(), 2u);
    EXPECT_EQ(answers.got[0].value, 1);
    EXPECT_FALSE(answers.got[1].ok);
    EXPECT_EQ(answers.got[1].error, "command ended without an answer");
}

TEST(CommandRegistry, HandlersMayAnswerLaterFromAnotherThread) {
    CommandRegistry registry;
    std::vector<std::thread> workers;
    registry.add("slow", [&](const nlohmann::json&, const CommandReply& reply) {
        // The reply is copied into the thread, because the reference is good only while the
        // handler runs. The copy keeps the call open after the handler has returned.
        workers.emplace_back([reply] { reply.ok("done"); });
    });
    Answers answers;
    registry.invoke("slow", nlohmann::json::object(), answers.reply());
    // Joining first makes sure the answer has been written before it is read, so the list needs no
    // lock.
    for (auto& w : workers) w.join();
    ASSERT_EQ(answers.got.size(), 1u);
    EXPECT_EQ(answers.got[0].value, "done");
}

TEST(Arguments, StrictByNameAndType) {
    // `timer` is null on purpose: it counts as present, since only a missing name is refused
    // there.
    const nlohmann::json args = {{"on", true}, {"url", "https://x"}, {"timer", nullptr}, {"n", 1}};
    EXPECT_TRUE(requireBoolean(args, "hold_open", "on"));
    EXPECT_TRUE(requireString(args, "set_server_url", "url"));
    EXPECT_TRUE(requirePresent(args, "set_timer", "timer"));
    // The number 1 is not taken for true. The message names the argument first, then the command,
    // then what was expected.
    EXPECT_EQ(requireBoolean(args, "hold_open", "n").error,
              "invalid args `n` for command `hold_open`: expected a boolean");
    EXPECT_EQ(requireString(args, "set_server_url", "on").error,
              "invalid args `on` for command `set_server_url`: expected a string");
    EXPECT_EQ(requirePresent(args, "set_timer", "missing").error,
              "invalid args `missing` for command `set_timer`: missing");
}

} // namespace
} // namespace wrenfold
