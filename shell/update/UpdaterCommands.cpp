/*
 * Connects the updater to the bridge's command registry. registerInto adds three handlers; the
 * check stores its offer in kept_ under a number, and a download must name that number to get it.
 * Progress goes out as events, while the final result goes through the command's reply. The
 * install job runs on a detached thread, and its answer is queued back to the application object's
 * thread, where it is dropped if this object has gone.
 */
#include "shell/update/UpdaterCommands.h"

#include "shell/update/BundleRename.h"
#include "ui/bridge/UpdaterCommands.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <thread>
#include <unistd.h>

namespace wrenfold {

namespace {

const char* progressName(update::DownloadProgress::Kind kind) {
    switch (kind) {
    case update::DownloadProgress::Kind::Started:
        return "Started";
    case update::DownloadProgress::Kind::Progress:
        return "Progress";
    case update::DownloadProgress::Kind::Finished:
        return "Finished";
    }
    return "Finished";
}

nlohmann::json progressData(const update::DownloadProgress& step) {
    switch (step.kind) {
    case update::DownloadProgress::Kind::Started:
        // An unannounced length is sent as JSON null, so the member is present either way.
        return {{"contentLength", step.contentLength ? nlohmann::json(*step.contentLength) : nlohmann::json()}};
    case update::DownloadProgress::Kind::Progress:
        return {{"chunkLength", step.chunkLength}};
    case update::DownloadProgress::Kind::Finished:
        break;
    }
    return nullptr;
}

} // namespace

UpdaterCommands::UpdaterCommands(Http& http, update::Updater::Settings settings, EventHub& events,
                                 std::function<void()> quit)
    : events_(events),
      quit_(std::move(quit)),
      updater_(http, std::move(settings),
               [this](std::function<std::optional<std::string>()> job, update::Updater::Done done) {
                   std::thread([job = std::move(job), done = std::move(done), alive = std::weak_ptr<int>(alive_)] {
                       auto answer = job();
                       QMetaObject::invokeMethod(
                           qApp,
                           [done, alive, answer] {
                               // Tested here rather than on the worker thread: as long as this
                               // object is destroyed on the application's thread too, it cannot
                               // vanish between the test and the call.
                               if (alive.lock()) done(answer);
                           },
                           Qt::QueuedConnection);
                   }).detach();
               }) {}

bool UpdaterCommands::registerInto(CommandRegistry& registry) {
    bool all = true;
    // `&=` evaluates its right side even when `all` is already false, so one taken name does not
    // keep the other commands from being added.
    all &= registry.add(updater::kCheck, [this](const nlohmann::json&, const CommandReply& reply) {
        updater_.check([this, reply](update::CheckAnswer answer) {
            if (answer.error) return reply.fail(*answer.error);
            if (!answer.update) return reply.ok(nullptr);
            // The first offer gets rid 1 and keeps it when an equal one is found again. One that
            // differs in any field, even its notes, gets 2, and a download asked for with 1 is
            // then refused.
            if (!kept_ || kept_->offer != *answer.update) kept_ = KeptOffer{nextRid_++, *answer.update};
            const update::UpdateOffer& offer = kept_->offer;
            reply.ok({{"rid", kept_->rid},
                      {"version", offer.version},
                      {"currentVersion", offer.currentVersion},
                      {"date", offer.date},
                      {"body", offer.body},
                      {"rawJson", offer.rawJson}});
        });
    });
    all &= registry.add(updater::kDownloadAndInstall, [this](const nlohmann::json& args, const CommandReply& reply) {
        const auto rid = args.value("rid", nlohmann::json());
        if (!kept_ || !rid.is_number_integer() || rid.get<std::int64_t>() != kept_->rid) {
            return reply.fail("No such update; check for updates again");
        }
        updater_.downloadAndInstall(
            kept_->offer,
            [this, rid](const update::DownloadProgress& step) {
                events_.emitEvent(updater::kProgressEvent,
                                  {{"rid", rid}, {"event", progressName(step.kind)}, {"data", progressData(step)}});
            },
            [reply](std::optional<std::string> error) {
                if (error) return reply.fail(*error);
                reply.ok();
            });
    });
    // In the shell script `$0` is the executable and `$1` this process's id. `kill -0` sends no
    // signal and only tells whether the process can still be signalled, asked every 0.2 seconds.
    // Both are passed as arguments, so a path with spaces needs no escaping.
    all &= registry.add(updater::kRestart, [this](const nlohmann::json&, const CommandReply& reply) {
        if (executable_.empty()) return reply.fail("The program's own path is unknown");
        // The new process starts once this one has ended, so that it does not hand over to it.
        const bool started =
            update::launchDetached({"/bin/sh", "-c", R"(while kill -0 "$1" 2>/dev/null; do sleep 0.2; done; exec "$0")",
                                    executable_, std::to_string(getpid())});
        if (!started) return reply.fail("The program could not be started again");
        // Answered before quit_, which ends the event loop.
        reply.ok();
        if (quit_) quit_();
    });
    return all;
}

} // namespace wrenfold
