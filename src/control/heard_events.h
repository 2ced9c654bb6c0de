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
// returns). So the dynamic type decides. It is looked at when the handlers
// are set and each time the control is entered (a published method, a
// socket callback: follow()), not at each event: an object's dynamic type
// changes only as its constructors and destructors run, and the control is
// never running when one of them moves on, unless that one called the
// control, which is an entry.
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
        direct_ = false;
        heard_ = sink ? heard : EventInterest::none();
    }
    void setHandlers(ParleyBotEvents* handlers, const std::type_info& handlerClass,
                     EventInterest classHeard) {
        set(handlers, EventInterest::all());
        handlers_ = handlers;
        handlerClass_ = &handlerClass;
        classHeard_ = classHeard;
        seen_ = nullptr;
        follow();
    }
    // Decides anew for the handler object's dynamic type, when it changed.
    void follow() {
        if (handlers_ == nullptr) return;
        const std::type_info& dynamicType = typeid(*handlers_);
        if (&dynamicType == seen_) return;
        seen_ = &dynamicType;
        direct_ = dynamicType == *handlerClass_;
        heard_ = direct_ ? classHeard_ : EventInterest::all();
    }

    EventSink* sink() const { return sink_; }
    bool hears(DispatchId id) const { return heard_.hears(id); }
    bool hearsAny(EventInterest of) const { return heard_.hearsAny(of); }
    // The handler object whose methods may be called for the events heard;
    // nullptr: an Event goes to the sink's onEvent.
    ParleyBotEvents* direct() const { return direct_ ? handlers_ : nullptr; }

private:
    EventSink* sink_ = nullptr;
    ParleyBotEvents* handlers_ = nullptr;  // sink_ itself, when given as its class
    const std::type_info* handlerClass_ = nullptr;
    EventInterest classHeard_ = EventInterest::all();
    // The decision for the dynamic type seen last.
    const std::type_info* seen_ = nullptr;
    bool direct_ = false;
    EventInterest heard_ = EventInterest::none();
};

}  // namespace parleybot::control
