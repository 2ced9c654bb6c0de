// `parleybot host`: one ParleyBot driven by JSON lines on stdin, its replies
// and events as JSON lines on stdout (see protocol.h). It never reconnects:
// a socket close is the control's business and is also printed as a notice.
#include <iostream>
#include <memory>
#include <sstream>
#include <asio/io_context.hpp>
#include <asio/signal_set.hpp>

#include "bot_log.h"
#include "commands.h"
#include "host_commands.h"
#include "host_log.h"
#include "protocol.h"
#include "runtime.h"
#include "secret_options.h"
#include "settings_flags.h"
#include "stdin_lines.h"

namespace parleybot::cli {

namespace {

// An empty line counts as blank too, and so does a lone carriage return, as left by a CRLF line
// end.
bool blank(const std::string& line) {
    return line.find_first_not_of(" \t\r") == std::string::npos;
}

// Wires the bot to stdio and runs the loop until it is stopped. An event passes through logged to
// both, then to events, commandEvents and last logEvents. The objects hold references to one
// another, so they are declared in order of need, and all of them outlive io.run().
int runHost(const Settings& settings, std::string proxyPassword, std::size_t maxRequest,
            LogFormat logFormat) {
    asio::io_context io;
    Subscription subscription;
    JsonEvents events([](const json& line) { writeLine(line); }, subscription);
    // Null for now because of a cycle: the runtime needs its event sink first, while HostCommands
    // needs the runtime's bot. TeeEvents keeps a reference to this pointer, not a copy, so the
    // later assignment reaches it. Until then it skips the second sink.
    EventSink* commandEvents = nullptr;
    // The plain event goes first, so its line, if subscribed to, is printed before the command use
    // it gives rise to.
    TeeEvents both(events, commandEvents);
    JsonLog jsonLog(std::cerr);
    HostLog hostLog(jsonLog);
    // Stays null for the text format, which turns off the log both in the tee and in the two
    // callbacks below that test it.
    EventSink* logEvents = logFormat == LogFormat::json ? &hostLog : nullptr;
    TeeEvents logged(both, logEvents);
    BotRuntime runtime(io, settings, &logged, std::move(proxyPassword));
    HostCommands commands(runtime.bot(), [](const json& line) { writeLine(line); });
    commandEvents = &commands;
    HostSession session{runtime.bot(), subscription, &commands};
    runtime.onShowMessage = [](std::string_view text) { writeLine(showMessageLine(text)); };
    // The notice on stdout is part of the protocol and is printed whatever the log format; only
    // the stderr line depends on it.
    runtime.onDiagnostic = [&](std::string_view what) {
        writeLine(noticeLine("diagnostic", what));
        if (logEvents) hostLog.diagnostic(what);
    };
    runtime.onSocketClosed = [&](std::string_view reason) {
        writeLine(noticeLine("socket-closed", reason));
        if (logEvents) hostLog.socketClosed(reason);
    };

    asio::signal_set signals(io, SIGINT, SIGTERM);
    // Captures locals by reference, which is sound because it is called from the loop, while
    // runHost is still on the stack. Stopping the loop is what lets io.run() return and the
    // command exit with kExitOk.
    auto finish = [&] {
        signals.cancel();
        // The socket may have closed earlier by itself, so its state is checked before closing it.
        if (runtime.socket().State() != Socket::kClosed) runtime.socket().Close();
        io.stop();
    };
    StdinLines input(
        io, maxRequest,
        [&](const std::string& line) {
            // A blank line gets no reply at all, not even an error.
            if (!blank(line)) writeText(answerRequest(session, line));
        },
        [&] { writeText(overlongLineReply(maxRequest)); }, finish);
    signals.async_wait([&](const asio::error_code& ec, int) {
        // Cancelling the wait in finish also completes it, with an error; only a real signal may
        // stop the input.
        if (!ec) input.stop();
    });

    // Written before input starts, so the ready line comes ahead of any reply.
    writeLine(readyLine());
    input.start();
    io.run();
    return kExitOk;
}

}  // namespace

// The protocol in brief; README.md ("The JSON-lines host protocol") has it all.
constexpr const char* kProtocolHelp = R"(Protocol: one JSON object per line.
  {"id":1,"call":"actTalk","args":["hi","wave"]}   call a method (args in published order;
                                                   trailing optional ones may be left out)
  {"id":2,"get":"sidMine"}                         read a property
  {"id":3,"subscribe":["actTalking","roomChange"]} print only these events ("all": every one)
  {"id":4,"describe":true}                         the methods, properties and events, with
                                                   their arguments, types and what they mean
                                                   (or "describe":"actTalk" for one name,
                                                   "describe":"commands" for the commands)
  {"id":5,"command":{"name":"add","args":["int","int"],"help":"adds"}}
                                                   a chat command ("!add 2 3"); each use prints
                                                   {"event":"command","use":7,"args":[2,3],...}
  {"id":6,"reply":{"use":7,"text":"5"}}            answers a use, in the room or by IM as it came
Replies: {"id":1,"result":...} (and "out" for in/out arguments) or
  {"id":1,"error":{"type":"bad-request"|"invalid-argument"|"overflow","message":...}};
  the id comes back exactly as it was sent.
Output besides replies: {"event":"ready",...} first, then {"event":NAME,"dispid":N,"args":[...]},
  {"event":"showMessage","text":...} and {"event":"notice","kind":...,"text":...}.
Byte strings are JSON strings of U+0000..U+00FF, one character per byte. Booleans take true,
false or a number (-1 is true). JSON nested deeper than 64 levels is refused.
See README.md, "The JSON-lines host protocol", for the whole of it.)";

// Only declares the options. The returned function runs the command later, once the command line
// has been parsed.
Subcommand addHostCommand(CLI::App& app) {
    auto* command = app.add_subcommand(
        "host",
        "Drive one bot over stdio: JSON requests on stdin, replies and events on stdout, one "
        "object per line. Ends when stdin closes.");
    command->footer(kProtocolHelp);
    // The parser writes into these values after this function has returned, so they live on the
    // heap and the returned lambda shares their ownership. Plain locals would leave the options
    // pointing at dead storage.
    auto settings = std::make_shared<Settings>();
    auto maxRequest = std::make_shared<std::size_t>(kMaxRequestLine);
    auto logFormat = std::make_shared<LogFormat>(LogFormat::text);
    addLogFormatFlag(*command, *logFormat);
    // The check refuses 0 and anything above 16 times the default while parsing, so runHost gets a
    // limit within that range.
    command
        ->add_option("--max-request-bytes", *maxRequest,
                     "Longest request line read; a longer one is skipped and answered with a "
                     "bad-request (the default fits the largest call, a whole frame as an "
                     "escaped byte string)")
        ->capture_default_str()
        ->check(CLI::Range(std::size_t{1}, kMaxRequestLine * 16));
    addSettingsFlags(*command, *settings);
    auto secrets = std::make_shared<SecretOptions>(*command, "Secrets",
                                                   std::vector<Secret>{Secret::proxyPassword});
    return {command, [settings, secrets, maxRequest, logFormat] {
        std::ostringstream warning;
        auto problem = secrets->resolve(warning);
        // The proxy arguments are checked only if the secrets resolved, so the first problem found
        // is the one reported.
        if (!problem)
            problem = proxyArgumentsProblem(*settings, *secrets,
                                            {{"--registration-host", settings->registrationHost},
                                             {"--members-host", settings->membersHost}});
        if (problem) {
            std::cerr << "host: " << *problem << "\n";
            return kExitBadArguments;
        }
        // Warnings go to stderr because stdout carries only protocol lines. They are shown only
        // when the command is really going to run.
        std::cerr << warning.str() << std::flush;
        return runHost(*settings, secrets->value(Secret::proxyPassword), *maxRequest, *logFormat);
    }};
}

}  // namespace parleybot::cli
