#pragma once
// PortAudio started for as long as an owner holds this: the system object and each open
// stream, so that the library outlives the last stream whatever order they end in.
#include <memory>
#include <string>
#include <vector>

namespace parlomo {

class PortAudioLibrary {
public:
    // Starts PortAudio; null with the cause in `error` when it cannot be started.
    static std::shared_ptr<PortAudioLibrary> Start(std::string* error);
    ~PortAudioLibrary();
    PortAudioLibrary(const PortAudioLibrary&) = delete;
    PortAudioLibrary& operator=(const PortAudioLibrary&) = delete;

    // PortAudio's indexes of the devices that can record, in its order.
    std::vector<int> InputDevices() const;

private:
    PortAudioLibrary() = default;
};

}  // namespace parlomo
