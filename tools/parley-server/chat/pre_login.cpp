/*
 * Tallies waiting connections by client group and by bytes buffered. enter adds a connection,
 * holds replaces its byte count, and leave takes it out of the tallies. enter does not test the
 * limit itself, so roomFor has to be asked first.
 */
#include "chat/pre_login.h"

namespace parley::server::chat {

std::string clientGroupOf(const asio::ip::address& address) {
    if (address.is_v4()) return address.to_string();
    const asio::ip::address_v6 v6 = address.to_v6();
    if (v6.is_v4_mapped()) return asio::ip::make_address_v4(asio::ip::v4_mapped, v6).to_string();
    const auto bytes = v6.to_bytes();
    // Eight raw bytes, good as a map key but not printable text.
    return std::string(reinterpret_cast<const char*>(bytes.data()), 8);
}

bool PreLogin::roomFor(const asio::ip::address& address) const {
    const auto it = perGroup_.find(clientGroupOf(address));
    return it == perGroup_.end() || it->second < limits_.perAddress;
}

void PreLogin::enter(ClientId id, const asio::ip::address& address) {
    Entry entry{clientGroupOf(address), 0};
    ++perGroup_[entry.group];
    entries_.emplace(id, std::move(entry));
}

std::vector<ClientId> PreLogin::holds(ClientId id, std::size_t bytes) {
    const auto it = entries_.find(id);
    if (it == entries_.end()) return {};
    total_ = total_ - it->second.held + bytes;
    it->second.held = bytes;
    if (bytes > 0) {
        holders_[id] = bytes;
    } else {
        holders_.erase(id);
    }
    std::vector<ClientId> toClose;
    // A copy, because naming a connection releases nothing: its bytes stay in total_ until leave
    // is called. With a limit of 100 and holders of 60, 30 and 20, only the first is named, as 50
    // then remain.
    std::size_t total = total_;
    for (auto h = holders_.begin(); total > limits_.totalBytes && h != holders_.end(); ++h) {
        toClose.push_back(h->first);
        total -= h->second;
    }
    return toClose;
}

void PreLogin::leave(ClientId id) {
    const auto it = entries_.find(id);
    if (it == entries_.end()) return;
    total_ -= it->second.held;
    holders_.erase(id);
    const auto group = perGroup_.find(it->second.group);
    // Erasing a group at zero keeps the map from growing with past clients.
    if (group != perGroup_.end() && --group->second == 0) perGroup_.erase(group);
    entries_.erase(it);
}

}  // namespace parley::server::chat
