/*
 * Checks one report request against the columns of its kind and stores it as a row through
 * ReportStore. AnswerReport runs three passes in column order: presence, then size and UTF-8, then
 * integer and allowed values. So the refusal a request gets depends first on the kind of fault and
 * only then on the column's position. The store is reached only when every pass succeeds.
 */
#include "outside/web_services/report_api.h"

#include <algorithm>

#include "outside/web_services/json_text.h"
#include "outside/web_services/utf8_text.h"

namespace web {
namespace {

// The why, such as the store's error, goes only into the log line; the client sees just rc and
// msg.
ReportReply Refusal(const char* rc, const std::string& message, const std::string& why = {}) {
    Json::Value reply(Json::objectValue);
    reply["rc"] = rc;
    reply["msg"] = message;
    return {CompactJson(reply), std::string("rc ") + rc + ": " + message + (why.empty() ? "" : ": " + why)};
}

}  // namespace

ReportReply AnswerReport(const ReportKind& kind, const QueryParams& params, ReportStore* store) {
    // Every key first, so that a request missing one is told so whatever its other values.
    std::vector<std::string> values;
    for (const ReportColumn& column : kind.columns) {
        std::optional<std::string> value = Param(params, std::string(column.key));
        if (!value) return Refusal(kReportMissingKey, "missing " + std::string(column.key));
        // Values are kept in column order, which is the order Insert binds them to its numbered
        // slots.
        values.push_back(std::move(*value));
    }
    for (size_t i = 0; i < values.size(); ++i) {
        const std::string key(kind.columns[i].key);
        // A value of 4096 bytes passes; one of 4097 is refused.
        if (values[i].size() > kMaxReportValueBytes)
            return Refusal(kReportBadText, key + " is over " + std::to_string(kMaxReportValueBytes) + " bytes");
        if (!IsValidUtf8(values[i])) return Refusal(kReportBadText, key + " is not UTF-8");
    }
    for (size_t i = 0; i < values.size(); ++i) {
        const ReportColumn& column = kind.columns[i];
        const std::string key(column.key);
        if (column.integer && !DecimalInteger(values[i]))
            return Refusal(kReportBadValue, key + " is not a decimal integer");
        if (!column.allowed.empty() &&
            std::find(column.allowed.begin(), column.allowed.end(), values[i]) == column.allowed.end()) {
            std::string choices;
            // For action_type this gives "action_type must be key_down or key_up".
            for (std::string_view allowed : column.allowed) choices += (choices.empty() ? "" : " or ") + std::string(allowed);
            return Refusal(kReportBadValue, key + " must be " + choices);
        }
    }

    int64_t row = 0;
    std::string error;
    // Insert checks integers again on its own and reports the row id only when the commit
    // succeeded.
    if (!store->Insert(kind, values, &row, &error)) return Refusal(kReportStoreFailed, "not stored", error);
    Json::Value reply(Json::objectValue);
    reply["rc"] = kReportStored;
    return {CompactJson(reply), "rc 0: stored as row " + std::to_string(row) + " of " + std::string(kind.table)};
}

}  // namespace web
