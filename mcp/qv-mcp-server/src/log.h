// Internal: the log entry of this component. Every message carries the
// component prefix ("MCP -- ").
#pragma once

#if __has_include("qv/log/log.h")
#include "qv/log/log.h"
#define MCP_LOG_ERROR(msg, ...) QV_LOG_ERROR("MCP -- " msg __VA_OPT__(, ) __VA_ARGS__)
#define MCP_LOG_INFO(msg, ...) QV_LOG_INFO("MCP -- " msg __VA_OPT__(, ) __VA_ARGS__)
#define MCP_LOG_TRACE(msg, ...) QV_LOG_TRACE("MCP -- " msg __VA_OPT__(, ) __VA_ARGS__)
#else
#define MCP_LOG_ERROR(...) ((void)0)
#define MCP_LOG_INFO(...) ((void)0)
#define MCP_LOG_TRACE(...) ((void)0)
#endif
