#include "line_splitter.h"

#include <utility>

namespace parleybot::cli {

// The line being read holds at most maxLine_ + 1 bytes: the limit and the
// CR that may end it.
void LineSplitter::feed(std::string_view chunk) {
    while (!chunk.empty()) {
        const std::size_t nl = chunk.find('\n');
        const std::string_view part = chunk.substr(0, nl);
        if (!skipping_) {
            if (part.size() > maxLine_ + 1 - pending_.size()) {
                startSkipping();
            } else {
                pending_.append(part);
            }
        }
        if (nl == std::string_view::npos) return;
        if (skipping_) {
            skipping_ = false;
        } else {
            emit(std::exchange(pending_, {}));
        }
        chunk.remove_prefix(nl + 1);
    }
}

void LineSplitter::finish() {
    if (!skipping_ && !pending_.empty()) emit(std::exchange(pending_, {}));
    skipping_ = false;
}

void LineSplitter::startSkipping() {
    pending_ = std::string();  // gives the memory back
    skipping_ = true;
    sink_(Piece{{}, true});
}

void LineSplitter::emit(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > maxLine_) {
        sink_(Piece{{}, true});
        return;
    }
    sink_(Piece{std::move(line), false});
}

}  // namespace parleybot::cli
