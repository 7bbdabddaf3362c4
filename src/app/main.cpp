// Korvane (栖语匣): a tray program for notes, clipboard captures and their summaries.

#include <optional>
#include <string>

#include "app/sample_commands.hpp"
#include "commands/dispatcher.hpp"
#include "lib/setup.hpp"
#include "lib/shutdown.hpp"
#include "lib/window_routines.hpp"
#include "linux/secret_service_key_source.hpp"
#include "settings/aes_gcm_key_codec.hpp"
#include "settings/fallback_key_source.hpp"
#include "settings/key_file_source.hpp"
#include "shell/desktop_shell.hpp"

namespace {

using korvane::shell::DesktopShell;

// Everything the core runs on, made once the shell's window exists. Never destroyed: the process
// ends without clean-up while background loops may still use it.
class Program {
public:
    explicit Program(DesktopShell& shell)
        : key_file_(shell.folders().config_home().value_or(std::filesystem::path())),
          keys_(secret_service_, key_file_, key_file_.path().string()),
          codec_(keys_),
          app_{nullptr,
               clock_,
               sleeper_,
               shell.clipboard(),
               shell.idle_time(),
               shell.page(),
               &shell.window(),
               shell.folders(),
               &shell.hotkey(),
               &shell.autostart(),
               &shell.browser(),
               &codec_,
               [&shell](int status) { shell.request_exit(status); },
               &shutdown_},
          dispatcher_(app_),
          samples_(shell.clipboard(), shell.page(), &dispatcher_) {
        // Under test automation a few sample commands answer first; everything else is the core's.
        if (shell.automation()) {
            shell.page().set_command_handler(&samples_);
        } else {
            shell.page().set_command_handler(&dispatcher_);
        }
    }

    korvane::Status set_up(DesktopShell& shell) {
        korvane::SetupContext context{app_, shell};
        auto tasks = korvane::setup_app(context);
        if (!tasks) return korvane::fail(tasks.error());
        tasks_.emplace(std::move(*tasks));
        return korvane::success();
    }

    const korvane::App& app() const { return app_; }

    // Takes no more commands or clipboard stores and waits (bounded) for the writes already taken.
    void finish() { korvane::finish_accepted_work(shutdown_); }

private:
    korvane::Shutdown shutdown_;
    korvane::SystemClock clock_;
    korvane::ThreadSleeper sleeper_;
    korvane::SecretServiceKeySource secret_service_;
    korvane::KeyFileSource key_file_;
    korvane::FallbackKeySource keys_;
    korvane::AesGcmKeyCodec codec_;
    korvane::App app_;
    korvane::commands::CommandDispatcher dispatcher_;
    korvane::SampleCommands samples_;
    std::optional<korvane::BackgroundTasks> tasks_;
};

std::optional<Program>& program() {
    static std::optional<Program> instance;
    return instance;
}

}  // namespace

int main() {
    DesktopShell::run({
        .setup = [](DesktopShell& shell) { return program().emplace(shell).set_up(shell); },
        .second_launch = [](DesktopShell&) {
            if (program()) korvane::on_second_instance(program()->app());
        },
        .before_exit = [] {
            if (program()) program()->finish();
        },
    });
}
