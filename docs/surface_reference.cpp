// Writes the reference page of the published surface (a Doxygen Markdown
// page) from the descriptor table in parleybot/surface.h, so the reference
// says of every method, property and event exactly what the table says and
// cannot drift from it. `./run docs` runs it before Doxygen.
#include <iostream>
#include <string>
#include <string_view>

#include "parleybot/surface.h"

namespace {

using namespace parleybot::surface;

// Text as Doxygen Markdown shows it literally.
std::string escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        // A backslash goes before each character Markdown or Doxygen would act on, so a|b becomes
        // a\|b and stays inside its table cell.
        if (std::string_view("\\@<>&#%$|`*_").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

std::string_view passing(Direction d) {
    switch (d) {
        case Direction::In:
            return "in";
        case Direction::InOut:
            return "in/out (the call may change it)";
        case Direction::Ref:
            return "in (by reference, not changed)";
    }
    // Reached only by a value outside the three enumerators; having no default case lets a
    // compiler warn when a new one is added without its text.
    return "";
}

// Builds the C++-like line shown above a method's table, such as Long name(Text a, Integer& b =
// 0). Only InOut gets the ampersand; Ref reads like a plain argument here and is told apart in the
// table's Passed column.
std::string signature(const MethodInfo& m) {
    std::string s = std::string(typeName(m.result)) + " " + std::string(m.name) + "(";
    for (std::size_t i = 0; i < m.args.size(); ++i) {
        const ArgInfo& a = m.args[i];
        if (i) s += ", ";
        s += std::string(typeName(a.type)) + (a.direction == Direction::InOut ? "& " : " ") +
             std::string(a.name);
        if (a.optional) s += " = " + std::string(a.defaultJson);
    }
    return s + ")";
}

void method(std::ostream& out, const MethodInfo& m) {
    // The signature goes out unescaped because it sits in a code span, where backslashes would be
    // printed as they are. The doc text is ordinary Markdown and must be escaped.
    out << "\n### " << m.name << "\n\n`" << signature(m) << "`\n\n" << escaped(m.doc) << "\n";
    if (m.args.empty()) {
        out << "\nNo arguments.\n";
        return;
    }
    out << "\n| Argument | Type | Passed | Default | Meaning |\n|---|---|---|---|---|\n";
    // An optional argument whose default is empty shows a pair of quotes, so its cell is not left
    // blank.
    for (const ArgInfo& a : m.args)
        out << "| " << a.name << " | " << typeName(a.type) << " | " << passing(a.direction)
            << " | " << (a.optional ? escaped(a.defaultJson.empty() ? "\"\"" : a.defaultJson)
                                    : std::string("required"))
            << " | " << escaped(a.doc) << " |\n";
}

void event(std::ostream& out, const EventDescriptor& e) {
    out << "\n### " << e.dispid << ". " << e.name << "\n\n" << escaped(e.doc) << "\n";
    if (e.params.empty()) {
        out << "\nNo parameters.\n";
        return;
    }
    out << "\n| Parameter | Type | What it carries |\n|---|---|---|\n";
    for (const ParamInfo& p : e.params)
        out << "| " << p.name << " | " << typeName(p.type) << " | " << escaped(p.doc) << " |\n";
}

}  // namespace

int main() {
    std::ostream& out = std::cout;
    // This text is written unescaped since its markup has to work: the braces give the page a
    // label that links can name.
    out << "# The published methods, properties and events {#surface_reference}\n\n"
           "Generated from the descriptor table in parleybot/surface.h, which is also the "
           "source of parleybot::ParleyBot's declarations, the event sink "
           "parleybot::ParleyBotEvents, the `describe` request of `parleybot host` and the "
           "Python binding. Types: Text is a byte string (one char per byte), Integer a "
           "16-bit and Long a 32-bit signed number, Port a TCP port (1 to 65535), Tristate an Integer read as on (-1) or off (0), IntegerOrSid an Integer or a SID text.\n"
           "\n## Methods\n";
    for (const MethodInfo& m : kMethods) method(out, m);
    out << "\n## Property reads\n\n| Property | Type | What it reads |\n|---|---|---|\n";
    for (const PropertyInfo& p : kProperties)
        out << "| " << p.name << " | " << typeName(p.type) << " | " << escaped(p.doc) << " |\n";
    out << "\n## Events\n\nRaised through parleybot::ParleyBotEvents, in the order the "
           "control decides them; the number is the dispatch id.\n";
    for (const EventDescriptor& e : kEvents) event(out, e);
    // A stream that has failed stays failed, so this one test catches an insertion that failed
    // anywhere above.
    return out ? 0 : 1;
}
