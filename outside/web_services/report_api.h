#pragma once
// The report endpoints: the device report, the key reports and the feedback (report_kinds.h).
// A request is checked whole, then stored as one row; the reply is JSON:
//   {"rc":"0"}                                   stored
//   {"rc":"1","msg":"missing uuid"}              refused; nothing stored (rc values below)
#include <string>

#include "outside/web_services/query_params.h"
#include "outside/web_services/report_kinds.h"
#include "outside/web_services/report_store.h"

namespace web {

inline constexpr char kReportStored[] = "0";
inline constexpr char kReportMissingKey[] = "1";    // a key of the kind is missing
inline constexpr char kReportBadText[] = "2";       // a value over kMaxReportValueBytes or not UTF-8
inline constexpr char kReportBadValue[] = "3";      // action_type unknown, resultCode not a decimal integer
inline constexpr char kReportStoreFailed[] = "4";   // the store could not write it (the cause is logged)

// Longest value accepted, in bytes, for every key.
inline constexpr size_t kMaxReportValueBytes = 4096;

struct ReportReply {
    std::string body;
    std::string log_line;  // what happened, never a value of the request
};

// Every key of `kind` must be present; empty values are accepted (and stored empty) except
// where the kind allows only some values or an integer. Keys the kind does not know are
// ignored. `store` must outlive the call; it may be shared by several threads.
ReportReply AnswerReport(const ReportKind& kind, const QueryParams& params, ReportStore* store);

}  // namespace web
