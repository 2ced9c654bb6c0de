/*
 * Assembles the chat server, the web server, the metrics endpoint and the world feed around one
 * account store and runs them. Chat, metrics and feed share one io_context and one thread, so they
 * need no locks among themselves; the web server is started and stopped separately. start() builds
 * everything before that thread exists, and stop() takes it down in the opposite spirit: first the
 * parts on the loop, then the thread, then the web server. Calls from other threads reach the
 * world through onIoThread().
 */
#include "reference_server.h"

#include <future>
#include <optional>
#include <thread>

#include <asio.hpp>

#include "chat/chat_server.h"
#include "metrics/metrics_endpoint.h"
#include "metrics/server_metrics.h"
#include "web/web_server.h"
#include "web_ui/world_feed.h"

namespace parley::server {

// Callbacks keep its address, so it lives on the heap and does not move. Members are destroyed
// from the last to the first, so the servers go before the io_context and the accounts they were
// given.
struct ReferenceServer::Impl {
    explicit Impl(ServerOptions o) : options(std::move(o)) {}

    ServerOptions options;
    AccountStore accounts;
    asio::io_context io;
    // Keeps io.run() from returning while there is nothing to do.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::unique_ptr<chat::ChatServer> chat;
    std::unique_ptr<WebServer> web;
    std::unique_ptr<web_ui::WorldFeed> feed;           // on the io thread
    std::unique_ptr<metrics::MetricsEndpoint> metrics;  // on the io thread
    std::thread thread;
    bool running = false;

    std::string scrape() {
        parleybot::metrics::Exposition out;
        metrics::writeChatMetrics(out, *chat);
        // Without the web server its metrics are left out, not written as zeros.
        if (web) metrics::writeWebMetrics(out, web->statusCounts());
        return out.take();
    }

    // Runs fn on the io thread and waits for its result.
    template <class F>
    auto onIoThread(F fn) -> decltype(fn()) {
        // An exception thrown by fn is kept in the task and thrown again by get() in the caller.
        // Called on the io thread itself this would wait forever, since the posted task could
        // never get its turn.
        std::packaged_task<decltype(fn())()> task(std::move(fn));
        auto result = task.get_future();
        asio::post(io, [&task] { task(); });
        return result.get();
    }
};

ReferenceServer::ReferenceServer(ServerOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

ReferenceServer::~ReferenceServer() { stop(); }

void ReferenceServer::start() {
    Impl& m = *impl_;
    if (m.running) return;
    for (const Account& a : m.options.accounts) m.accounts.add(a);
    if (!m.options.accountsFile.empty()) m.accounts.loadFile(m.options.accountsFile);

    chat::ChatOptions chatOptions;
    chatOptions.world.crowd = m.options.crowd;
    chatOptions.world.seed = m.options.seed;
    chatOptions.crowdInterval = m.options.crowdInterval;
    chatOptions.loginTimeout = m.options.loginTimeout;
    chatOptions.preLogin = m.options.preLogin;
    chatOptions.writeHold = m.options.writeHold;
    m.chat = std::make_unique<chat::ChatServer>(m.io, m.accounts, chatOptions);
    m.chat->start(m.options.bindAddress, m.options.chatPort);
    // The loop is not running yet, so the watchers are in place before any connection is handled.
    for (chat::WorldWatcher* w : m.options.watchers) m.chat->world().watch(w);
    if (m.options.metrics) {
        m.metrics = std::make_unique<metrics::MetricsEndpoint>(m.io, [&m] { return m.scrape(); });
        m.metrics->start(m.options.metricsAddress, m.options.metricsPort);
    }
    if (m.options.enableWeb) {
        WebOptions webOptions = m.options.web;
        if (m.options.webUi) {
            // The page's snapshot is taken on the chat thread and handed
            // back; the feed's events go the same way, in order.
            webOptions.worldPages = true;
            webOptions.worldSnapshot = [&m](std::function<void(std::string)> reply) {
                // A request that comes in before the feed exists waits in the queue: the loop
                // starts only at the end of start(), when m.feed is set.
                asio::post(m.io, [&m, reply = std::move(reply)] { reply(m.feed->snapshot()); });
            };
        }
        m.web = std::make_unique<WebServer>(m.accounts, m.options.bindAddress, m.options.webPort,
                                            parleybot::Settings{}.cookieDomain, webOptions);
        m.web->start();
        if (m.options.webUi) {
            m.feed = std::make_unique<web_ui::WorldFeed>(
                m.chat->world(), [web = m.web.get()](std::string json) {
                    web->publishWorld(std::move(json));
                });
            m.chat->world().watch(m.feed.get());
        }
    }
    m.work.emplace(m.io.get_executor());
    m.thread = std::thread([&m] { m.io.run(); });
    // Set last, so if a step above throws, stop() and the destructor do not try to join a thread
    // that was never started.
    m.running = true;
}

void ReferenceServer::stop() {
    Impl& m = *impl_;
    if (!m.running) return;
    m.running = false;
    // Posted and not called directly, because these objects are in use on the io thread.
    asio::post(m.io, [&m] {
        if (m.metrics) m.metrics->stop();
        for (chat::WorldWatcher* w : m.options.watchers) m.chat->world().unwatch(w);
        if (m.feed) m.chat->world().unwatch(m.feed.get());
        m.chat->stop();
        // With the guard gone, run() returns once the remaining handlers are done, and that is
        // what lets the join below finish.
        m.work.reset();
    });
    m.thread.join();
    if (m.web) m.web->stop();
}

std::uint16_t ReferenceServer::chatPort() const {
    // 0 until start() has created the chat server.
    return impl_->chat ? impl_->chat->port() : 0;
}

std::uint16_t ReferenceServer::webPort() const {
    return impl_->web ? impl_->web->port() : 0;
}

std::uint16_t ReferenceServer::metricsPort() const {
    return impl_->metrics ? impl_->metrics->port() : 0;
}

AccountStore& ReferenceServer::accounts() { return impl_->accounts; }

bool ReferenceServer::sendAdvert(const std::string& name, const std::string& url,
                                 const std::string& text, const std::string& picUrl,
                                 const std::string& picture, const std::string& behaviour) {
    if (!impl_->running) return false;
    return impl_->onIoThread([&] {
        bool sent = impl_->chat->world().sendAdvert(name, {url, text, picUrl, picture, behaviour});
        // Sends the queued advert now, as no client's message prompted this turn.
        impl_->chat->flush();
        return sent;
    });
}

bool ReferenceServer::dropSession(const std::string& name) {
    if (!impl_->running) return false;
    return impl_->onIoThread([&] { return impl_->chat->drop(name); });
}

std::vector<std::string> ReferenceServer::loggedIn() {
    if (!impl_->running) return {};
    return impl_->onIoThread([&] {
        std::vector<std::string> names;
        // Names are copied out because the Client objects belong to the io thread and may be gone
        // once this returns.
        for (chat::Client* c : impl_->chat->world().loggedIn()) names.push_back(c->name);
        return names;
    });
}

void ReferenceServer::withWorld(const std::function<void(chat::World&)>& fn) {
    if (!impl_->running) return;
    impl_->onIoThread([&] {
        // If fn throws, the flush is skipped and the exception reaches the caller of withWorld.
        fn(impl_->chat->world());
        impl_->chat->flush();
    });
}

}  // namespace parley::server
