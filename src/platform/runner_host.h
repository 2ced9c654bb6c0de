// The Host a Runner gives its bot: the Runner's AsioHost, with posted work
// held back for as long as the control is inside it (a yield, a message
// box, a paint, a diagnostic), whatever the host does there.
#pragma once

#include "parleybot/host.h"
#include "platform/posted_work.h"

namespace parleybot::detail {

class RunnerHost final : public Host {
public:
    RunnerHost(Host& host, PostedWork& posted) : host_(host), posted_(posted) {}

    void yieldToHost(std::size_t times = 1) override {
        const PostedWork::Hold hold(&posted_);
        host_.yieldToHost(times);
    }
    void showMessage(std::string_view text) override {
        const PostedWork::Hold hold(&posted_);
        host_.showMessage(text);
    }
    void paint() override {
        const PostedWork::Hold hold(&posted_);
        host_.paint();
    }
    void diagnostic(std::string_view what) override {
        const PostedWork::Hold hold(&posted_);
        host_.diagnostic(what);
    }

private:
    Host& host_;
    PostedWork& posted_;
};

}  // namespace parleybot::detail
