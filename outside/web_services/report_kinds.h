#pragma once
// The three kinds of report the program sends to the maker's report server: the path each
// arrives on, the table that keeps it, and its keys. Each key is also its column's name.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace web {

struct ReportColumn {
    std::string_view key;
    // A decimal integer (an optional "-" and digits, within 64 bits), kept as an INTEGER;
    // otherwise any UTF-8 text, empty included, kept as TEXT.
    bool integer = false;
    // When not empty, the only values accepted.
    std::vector<std::string_view> allowed;
};

struct ReportKind {
    std::string_view path;   // "/feedback.json"
    std::string_view table;  // "feedback"
    std::string_view name;   // for the log: "feedback"
    std::vector<ReportColumn> columns;
};

// Table names, for readers of the store.
inline constexpr std::string_view kDeviceReportsTable = "device_reports";
inline constexpr std::string_view kKeyReportsTable = "key_reports";
inline constexpr std::string_view kFeedbackTable = "feedback";

// The device report, the key reports (key_down and key_up) and the feedback, in that order.
const std::vector<ReportKind>& ReportKinds();

// The kind kept in `table`, or null.
const ReportKind* ReportKindOfTable(std::string_view table);

// The value of a decimal integer column, or nothing when `text` is not one.
std::optional<int64_t> DecimalInteger(std::string_view text);

}  // namespace web
