/*
 * Only state, data and remarks are filled in; the record's other fields keep their defaults before
 * it is queued on the process-wide sender.
 */
#include "report/tool_log_event.h"

#include <utility>

#include "report/tool_log_record.h"
#include "report/tool_log_sender.h"

void ReportToolLog(const std::string& state, const std::string& data, const std::string& remarks) {
    ToolLogRecord record;
    record.state = state;
    record.remarks = remarks;
    record.data = data;
    ToolLogSender::Instance().Send(std::move(record));
}
