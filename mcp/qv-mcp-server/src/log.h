// Internal: the log entry of this component. Every message carries the
// component prefix ("MCP -- ").
#pragma once

#if __has_include("qv/log/log.h")
#include "qv/log/log.h"
#define MCP_LOG_ERROR(msg) QV_LOG_ERROR("MCP -- " msg)
#define MCP_LOG_INFO(msg) QV_LOG_INFO("MCP -- " msg)
#define MCP_LOG_TRACE(msg) QV_LOG_TRACE("MCP -- " msg)
#else
#define MCP_LOG_ERROR(msg) ((void)0)
#define MCP_LOG_INFO(msg) ((void)0)
#define MCP_LOG_TRACE(msg) ((void)0)
#endif
