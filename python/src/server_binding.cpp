/*
 * Wraps a ReferenceServer so that Python can start, stop and restart it and act on its world. The
 * options outlive each run: start builds a server from them and writes the ports back, and stop
 * writes the accounts back before destroying it. Calls that need a live server go through
 * running(), which raises ValueError when there is none. Work on the server is done with the
 * interpreter lock released, on plain C++ values, and Python objects are built only once the lock
 * is held again.
 */
#include "server_binding.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <pybind11/stl.h>

#include "chat/handlers.h"
#include "chat/world.h"
#include "reference_server.h"
#include "texts.h"

namespace parleybot::python {

namespace py = pybind11;
using parley::server::ReferenceServer;
using parley::server::ServerOptions;

namespace {

// `server` is null while stopped, which is what the `running` property reports. The port
// properties read `options` instead, so they still answer after a stop; with the default arguments
// they read 0 until the first start.
struct NativeServer {
    ServerOptions options;
    std::unique_ptr<ReferenceServer> server;

    // Does nothing when a server is already running. The new one is started as a local and moved
    // into the member last, so if its start throws, `server` stays null and the options are as
    // they were.
    void start() {
        if (server) return;
        auto fresh = std::make_unique<ReferenceServer>(options);
        {
            // The inner scope ends before the members are written, so they change only with the
            // interpreter lock held.
            py::gil_scoped_release unlocked;
            fresh->start();
        }
        // A restart comes back on the same ports, so a bot finds it again.
        options.chatPort = fresh->chatPort();
        options.webPort = fresh->webPort();
        server = std::move(fresh);
    }

    // Does nothing when stopped, so it may be called twice.
    void stop() {
        if (!server) return;
        // Accounts signed up or changed while it ran survive a restart.
        options.accounts = server->accounts().all();
        // With the file name cleared, the next start is handed the account list just copied and no
        // file.
        options.accountsFile.clear();
        // The member is emptied while the lock is still held, so a Python thread that runs during
        // the shutdown finds no server instead of one that is closing.
        std::unique_ptr<ReferenceServer> old = std::move(server);
        py::gil_scoped_release unlocked;
        old->stop();
        // Locals are destroyed in reverse order, so without this reset `unlocked` would go first
        // and the server's destructor would run with the interpreter lock held.
        old.reset();
    }

    // Call it before releasing the interpreter lock, as start and stop change `server` under that
    // lock. The reference is good until stop() destroys the server.
    ReferenceServer& running() {
        if (!server) throw py::value_error("the reference server is not running");
        return *server;
    }

    // `count` talk frames to the named client, from one speaker, in batches
    // that the server writes as it goes. False when nobody of that name is
    // in a room.
    bool talkTo(const ByteText& who, const ByteText& said, std::size_t count,
                std::size_t batch) {
        ReferenceServer& s = running();
        const std::string& name = who.value;
        const std::string& text = said.value;
        // A batch of 0 would never advance `sent`, and the loop below would not end.
        if (batch == 0) batch = 1;
        py::gil_scoped_release unlocked;
        bool found = false;
        parley::server::chat::Sid speaker;
        // This first visit settles the return value and takes one speaker SID, which all batches
        // then share.
        s.withWorld([&](parley::server::chat::World& w) {
            parley::server::chat::Client* c = w.byName(name);
            if (!c || !c->room) return;
            found = true;
            speaker = w.newSid(parley::server::chat::World::SidSpace::crowd);
        });
        // With count 2500 and batch 1000 the rounds send 1000, 1000 and 500 frames. Each round is
        // a visit of its own to the world, so the server can do other work between them.
        for (std::size_t sent = 0; found && sent < count; sent += batch) {
            const std::size_t n = std::min(batch, count - sent);
            s.withWorld([&](parley::server::chat::World& w) {
                // The client is looked up again in each round, because it may have left since the
                // last one and a kept pointer could dangle. If it is gone the round sends nothing,
                // and the result stays true.
                parley::server::chat::Client* c = w.byName(name);
                parley::server::chat::Room* r = c ? w.roomOf(*c) : nullptr;
                if (!r) return;
                const std::string body = parley::server::chat::talkBody(r->corridor, text, {});
                for (std::size_t i = 0; i < n; ++i) w.sendRoomEventTo(*c, speaker, 17, body);
            });
        }
        return found;
    }
};

}  // namespace

void bindReferenceServer(py::module_& m) {
    py::class_<NativeServer>(m, "ReferenceServer",
                             "The reference chat server and account web server on loopback.")
        .def(py::init([](const std::vector<std::pair<ByteText, ByteText>>& accounts, bool crowd,
                         int chatPort, int webPort, bool web, int crowdIntervalMs,
                         const std::string& bind) {
                 // Only the options are filled in here; no server exists until start() is called.
                 auto s = std::make_unique<NativeServer>();
                 for (const auto& [name, password] : accounts)
                     s->options.accounts.push_back({name.value, password.value, {}});
                 s->options.crowd = crowd;
                 s->options.chatPort = static_cast<std::uint16_t>(chatPort);
                 s->options.webPort = static_cast<std::uint16_t>(webPort);
                 s->options.enableWeb = web;
                 s->options.crowdInterval = std::chrono::milliseconds(crowdIntervalMs);
                 s->options.bindAddress = bind;
                 return s;
             }),
             py::arg("accounts"), py::arg("crowd") = false, py::arg("chat_port") = 0,
             py::arg("web_port") = 0, py::arg("web") = true, py::arg("crowd_interval_ms") = 4000,
             py::arg("bind") = "127.0.0.1")
        .def("start", &NativeServer::start, "Starts both servers; returns once they listen.")
        .def("stop", &NativeServer::stop, "Stops both servers, closing every session.")
        .def_property_readonly("running", [](const NativeServer& s) { return bool(s.server); })
        .def_property_readonly("chat_port", [](const NativeServer& s) { return s.options.chatPort; })
        .def_property_readonly("web_port", [](const NativeServer& s) { return s.options.webPort; })
        .def("logged_in",
             [](NativeServer& s) {
                 ReferenceServer& r = s.running();
                 std::vector<std::string> names;
                 {
                     // The names are copied into C++ strings without the lock; the Python list is
                     // built after this scope has taken it back.
                     py::gil_scoped_release unlocked;
                     names = r.loggedIn();
                 }
                 py::list out;
                 for (const auto& n : names) out.append(textOf(n));
                 return out;
             },
             "The names of the clients that have completed their login.")
        .def("drop_session",
             [](NativeServer& s, const ByteText& name) {
                 ReferenceServer& r = s.running();
                 py::gil_scoped_release unlocked;
                 return r.dropSession(name.value);
             },
             "Drops the named client's session as a network failure would.")
        .def("room_of",
             [](NativeServer& s, const ByteText& name) -> py::object {
                 ReferenceServer& r = s.running();
                 std::optional<std::pair<std::string, int>> where;
                 {
                     py::gil_scoped_release unlocked;
                     r.withWorld([&](parley::server::chat::World& w) {
                         parley::server::chat::Client* c = w.byName(name.value);
                         // The address and number are copied out, since the Client pointer is used
                         // only inside the visit. An unknown name and a client outside any room
                         // both leave `where` empty, which becomes None.
                         if (c && c->room) where.emplace(c->room->address, c->room->number);
                     });
                 }
                 if (!where) return py::none();
                 return py::make_tuple(textOf(where->first), where->second);
             },
             "The (address, number) of the room the named client is in, or None.")
        .def("talk_to", &NativeServer::talkTo, py::arg("name"), py::arg("text"),
             py::arg("count") = 1, py::arg("batch") = 1000,
             "Sends `count` talk frames from one speaker to the named client in its room.");
}

}  // namespace parleybot::python
