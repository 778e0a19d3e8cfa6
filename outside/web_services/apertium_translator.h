#pragma once
// Translates with Apertium, each mode a child program with a time limit for the whole
// translation (language_routes.h picks the modes).
#include <chrono>
#include <set>
#include <string>

#include "outside/web_services/translator.h"

namespace web {

class ApertiumTranslator : public Translator {
public:
    // `program`: the apertium program (looked up on PATH when it has no slash); `modes`:
    // the installed modes (InstalledModes); `limit`: the longest one translation may take.
    ApertiumTranslator(std::string program, std::set<std::string> modes, std::chrono::milliseconds limit);

    Translation Translate(std::string_view from, std::string_view to, const std::string& text) override;

private:
    const std::string program_;
    const std::set<std::string> modes_;
    const std::chrono::milliseconds limit_;
};

}  // namespace web
