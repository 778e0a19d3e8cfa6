/*
 * Defines the three report kinds once, as a function-local static table, and looks kinds up by
 * table name. The table is built on the first call and then returned by reference, so the pointers
 * that ReportKindOfTable returns stay valid for the rest of the program.
 */
#include "outside/web_services/report_kinds.h"

#include <charconv>

namespace web {

namespace {

ReportColumn Text(std::string_view key) { return {key, false, {}}; }
ReportColumn Integer(std::string_view key) { return {key, true, {}}; }
ReportColumn OneOf(std::string_view key, std::vector<std::string_view> allowed) { return {key, false, std::move(allowed)}; }

}  // namespace

const std::vector<ReportKind>& ReportKinds() {
    // The keys in the order the program puts them in its queries.
    static const std::vector<ReportKind> kinds = {
        {"/tv-server/informationSubmission",
         kDeviceReportsTable,
         "device report",
         {Text("uuid"), Text("customerChannel"), Text("sn"), Text("pushChannelId"), Text("imei"), Text("version")}},
        {"/mouseRequestHabitDao.json",
         kKeyReportsTable,
         "key report",
         {Text("uuid"), Text("customerChannel"), OneOf("action_type", {"key_down", "key_up"}), Integer("resultCode"),
          Text("imei"), Text("version")}},
        {"/feedback.json", kFeedbackTable, "feedback", {Text("feedback_content"), Text("uuid"), Text("customerChannel")}},
    };
    return kinds;
}

const ReportKind* ReportKindOfTable(std::string_view table) {
    for (const ReportKind& kind : ReportKinds())
        if (kind.table == table) return &kind;
    return nullptr;
}

std::optional<int64_t> DecimalInteger(std::string_view text) {
    // from_chars refuses a leading "+" or space, a lone "-" and values beyond 64 bits.
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end must reach the end of the text, so "12a" and "" are refused, while "007" gives 7 and
    // "-5" gives -5.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace web
