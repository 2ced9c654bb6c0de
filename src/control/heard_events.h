// Which events the control's sink hears, and whether they may go straight to
// its named methods.
//
// A sink given as an EventSink hears what it asked for (every event unless
// it gave an EventInterest). A ParleyBotEvents given as its own class (the
// handler class) hears the events whose methods that class overrides, and
// its methods are called without an Event built, but only while the object
// is of that class itself: an object of a class derived from it further may
// override more, and so may the object a constructor of the handler class is
// building (its dynamic type is the handler class until that constructor
// returns). So the dynamic type decides, looked at each time it is asked (one
// load and a compare of the type's address; the decision is kept for it).
#pragma once

#include <typeinfo>

#include "parleybot/events.h"

namespace parleybot::control {

class HeardEvents {
public:
    explicit HeardEvents(EventSink* sink) { set(sink, EventInterest::all()); }

    void set(EventSink* sink, EventInterest heard) {
        sink_ = sink;
        handlers_ = nullptr;
        heard_ = sink ? heard : EventInterest::none();
    }
    void setHandlers(ParleyBotEvents* handlers, const std::type_info& handlerClass,
                     EventInterest classHeard) {
        set(handlers, EventInterest::all());
        handlers_ = handlers;
        handlerClass_ = &handlerClass;
        classHeard_ = classHeard;
        seen_ = nullptr;
        direct_ = false;
    }

    EventSink* sink() const { return sink_; }
    bool hears(DispatchId id) const { return now().hears(id); }
    bool hearsAny(EventInterest of) const { return now().hearsAny(of); }
    // The handler object whose methods may be called for the events heard;
    // nullptr: an Event goes to the sink's onEvent.
    ParleyBotEvents* direct() const {
        (void)now();
        return direct_ ? handlers_ : nullptr;
    }

private:
    const EventInterest& now() const {
        if (handlers_ != nullptr) follow(typeid(*handlers_));
        return heard_;
    }
    void follow(const std::type_info& dynamicType) const {
        if (&dynamicType == seen_) return;
        seen_ = &dynamicType;
        direct_ = dynamicType == *handlerClass_;
        heard_ = direct_ ? classHeard_ : EventInterest::all();
    }

    EventSink* sink_ = nullptr;
    ParleyBotEvents* handlers_ = nullptr;  // sink_ itself, when given as its class
    const std::type_info* handlerClass_ = nullptr;
    EventInterest classHeard_ = EventInterest::all();
    // The decision for the dynamic type seen last.
    mutable const std::type_info* seen_ = nullptr;
    mutable bool direct_ = false;
    mutable EventInterest heard_ = EventInterest::none();
};

}  // namespace parleybot::control
