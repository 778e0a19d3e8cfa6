/*
 * Ties PortAudio's initialise and terminate pair to one object's lifetime. Start initialises it
 * and hands out a shared owner, and the destructor terminates it when the last owner lets go.
 */
#include "platform/portaudio/portaudio_library.h"

#include <portaudio.h>

#include <new>

namespace parlomo {

std::shared_ptr<PortAudioLibrary> PortAudioLibrary::Start(std::string* error) {
    PaError status = Pa_Initialize();
    if (status != paNoError) {
        *error = std::string("the sound system could not be started: ") + Pa_GetErrorText(status);
        return nullptr;
    }
    // nothrow new, so a failed allocation can still undo Pa_Initialize instead of leaving the
    // library started with no owner to terminate it.
    auto* library = new (std::nothrow) PortAudioLibrary();
    if (library == nullptr) {
        Pa_Terminate();
        *error = "no memory to start the sound system";
        return nullptr;
    }
    return std::shared_ptr<PortAudioLibrary>(library);
}

PortAudioLibrary::~PortAudioLibrary() { Pa_Terminate(); }

std::vector<int> PortAudioLibrary::InputDevices() const {
    std::vector<int> inputs;
    PaDeviceIndex count = Pa_GetDeviceCount();
    for (PaDeviceIndex i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (info != nullptr && info->maxInputChannels > 0) inputs.push_back(i);
    }
    return inputs;
}

}  // namespace parlomo
