/*
 * Drives commands through the real dispatcher, with recording fakes standing in for the desktop
 * services. The constructor builds the App handle, opens state in a data folder under `dir` and
 * only then creates the dispatcher. call turns the dispatcher's asynchronous answer callback into
 * a blocking Answer. ok, error and start wrap it for tests that expect success, failure or a
 * result to collect later.
 */
#include "commands/command_fixture.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "lib/data_folder.hpp"

namespace korvane::testing {

namespace {
// One limit serves both the wait for the answer and the wait for the tasks that follow it.
constexpr std::chrono::minutes kAnswerWait{5};
}

App DesktopFixture::desktop_app() {
    App handle = core_app();
    handle.hotkey = &hotkey;
    handle.autostart = &autostart;
    handle.url_opener = &opener;
    handle.api_key_codec = &codec;
    return handle;
}

// `app` is built from desktop_app() before the body runs, so `state` is set into it only after
// open_state has made it. The dispatcher is made last and sees the finished handle.
CommandTest::CommandTest() : app(desktop_app()) {
    folders.data = dir / "data";
    folders.docs = dir / "Documents";
    folders.home_dir = dir / "home";
    open_state(*app_data_folder(folders));
    app.state = state;
    dispatcher = std::make_unique<commands::CommandDispatcher>(app);
}

Answer CommandTest::call(std::string_view name, Json args) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        int answers = 0;
        bool ok = false;
        std::string text;
    };
    // Shared is held by a shared_ptr because the callback may run on a task thread and may outlive
    // this call when the wait times out.
    auto shared = std::make_shared<Shared>();
    Answer answer;
    answer.handled = dispatcher->dispatch(name, std::move(args), [shared](bool ok, std::string text) {
        const std::lock_guard<std::mutex> hold(shared->mutex);
        ++shared->answers;
        shared->ok = ok;
        shared->text = std::move(text);
        shared->changed.notify_all();
    });
    // An unknown command gets no callback, so there is nothing to wait for.
    if (!answer.handled) {
        EXPECT_EQ(shared->answers, 0) << "an unknown command must not be answered";
        return answer;
    }
    std::unique_lock<std::mutex> hold(shared->mutex);
    // Generous: under the sanitizers on a machine running other builds, a 20,000-byte search takes a minute.
    answer.answered = shared->changed.wait_for(hold, kAnswerWait, [&] { return shared->answers > 0; });
    EXPECT_TRUE(answer.answered) << name << " was never answered";
    answer.ok = shared->ok;
    answer.text = shared->text;
    // The lock is released before waiting for tasks, so that a late second callback can take it
    // and be counted.
    hold.unlock();
    // A second answer would come from the same task right after the first; let it finish first.
    EXPECT_TRUE(dispatcher->wait_for_tasks(kAnswerWait));
    EXPECT_EQ(shared->answers, 1) << name << " was answered more than once";
    return answer;
}

std::future<Outcome> CommandTest::start(std::string_view name, Json args) {
    auto promise = std::make_shared<std::promise<Outcome>>();
    auto future = promise->get_future();
    const bool handled = dispatcher->dispatch(name, std::move(args), [promise](bool ok, std::string text) {
        promise->set_value(Outcome{ok, std::move(text)});
    });
    EXPECT_TRUE(handled) << name;
    return future;
}

Json CommandTest::ok(std::string_view name, Json args) {
    const Answer answer = call(name, std::move(args));
    EXPECT_TRUE(answer.handled && answer.ok) << name << " failed: " << answer.text;
    if (!answer.ok) return Json();
    return answer.value();
}

std::string CommandTest::error(std::string_view name, Json args) {
    const Answer answer = call(name, std::move(args));
    EXPECT_TRUE(answer.handled) << name;
    EXPECT_FALSE(answer.ok) << name << " succeeded with " << answer.text;
    return answer.ok ? std::string("<succeeded>") : answer.text;
}

}  // namespace korvane::testing
