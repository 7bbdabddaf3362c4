#pragma once
#include <string>
#include <string_view>

namespace korvane {

// Named events to the page. The payload is a JSON text; a failure to deliver is the sink's own
// business and never reaches the sender.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void emit(std::string_view event, std::string payload_json) = 0;
};

}  // namespace korvane
