// The two documents served as resources, built into the program.
#include "qv/mcp/service.h"

namespace qv::mcp {

// Hands out a view of text compiled into the program, so a call reads no file, allocates nothing
// and cannot fail, and concurrent calls share the same read-only bytes. Tool names, argument keys
// and paths in the text are plain characters that no compiler check ties to the code: renaming a
// tool or an argument elsewhere leaves them as they are, so both must be edited together.
std::string_view getting_started_document() {
  // The raw literal keeps every byte as written, so the single backslashes in the Windows path
  // need no doubling, and the `//` line inside the JSON example is document text, not a C++
  // comment. The heading follows the opening parenthesis directly because a line break there would
  // become the document's first character. Indenting the text to match the code would likewise
  // change what is served.
  static constexpr std::string_view kText =
      R"md(# Getting Started with Quorvane Environments MCP Server

## Enable the MCP Server

The MCP server is a Labs experiment of the Quorvane desktop app. To turn it on:

1. Open the Quorvane desktop app on macOS, Windows or Linux.
2. Open **Settings** (called **Preferences** on macOS).
3. Choose **Quorvane Labs** in the sidebar.
4. Open the **MCP Server** experiment.
5. Switch on **Enable local MCP server**.

You can also open the Labs page directly with the link `quorvane://settings/labs`.

Once enabled, the desktop app starts an IPC relay that the `quorvane-mcp` program connects to.
Every MCP client connection must be approved by you in a prompt of the desktop app.

> **Note:** The experiment requires the account feature flag `ai-local-mcp-server` and may not
> yet be offered to every user.

## Configure your MCP client

The `quorvane-mcp` program ships inside the installed desktop app and is also reachable by its
bare name on the search path:

| Platform | Location inside the installed app | Path alias |
|----------|-----------------------------------|------------|
| macOS | `/Applications/Quorvane.app/Contents/MacOS/quorvane-mcp` | `/usr/local/bin/quorvane-mcp` |
| Linux | `/opt/Quorvane/quorvane-mcp` | `/usr/local/bin/quorvane-mcp` |
| Windows | the MSIX install directory of Quorvane | App Execution Alias `quorvane-mcp.exe` |

Add the server to your MCP client's configuration:

```json
{
  "mcpServers": {
    "quorvane": {
      "command": "quorvane-mcp"
    }
  }
}
```

If your client cannot find `quorvane-mcp` by its bare name, use the absolute path from the
table above instead.

## Notes

- **macOS:** after a drag-and-drop install the alias may be missing. Create it by hand:
  `sudo ln -s /Applications/Quorvane.app/Contents/MacOS/quorvane-mcp /usr/local/bin/quorvane-mcp`
- **Linux:** some systems do not have `/usr/local/bin` on the search path; add it, or use the
  absolute path.
- **Windows:** the MSIX App Execution Alias resolves to the installed package and is on the
  search path through the `WindowsApps` folder under your local application data folder
  (`%LOCALAPPDATA%\Microsoft\WindowsApps`).

## Authentication

Call `authenticate` first. It shows a prompt in the Quorvane desktop app; once you approve, its
answer holds the `account_id` that later calls need:

```json
// tools/call authenticate {}
{"account_id":"ABCDEFGHIJKLMNOPQRSTUVWXYZ"}
```

## Typical workflow

1. Call `authenticate` to approve the session and learn the `account_id`.
2. Call `list_environments` with the `accountId` to see the Environments of the account.
3. Work with one Environment using `list_variables`, `append_variables`,
   `create_local_env_file` or `list_local_env_files`, passing the `accountId` and the
   `environmentId`.

The first access to an Environment's variables or local files asks you to approve access to
that Environment in the desktop app.

## Tool reference

Session-level tools (need authentication):

| Tool | Description |
|------|-------------|
| `authenticate` | Approve the assistant's session and return the account identifier. |
| `list_environments` | List the Environments of an account. |
| `create_environment` | Create a new Environment in an account. |
| `rename_environment` | Rename an Environment. |

Environment-level tools (need per-Environment approval):

| Tool | Description |
|------|-------------|
| `list_variables` | List the names of an Environment's variables (never the values). |
| `append_variables` | Add variables to an Environment. |
| `create_local_env_file` | Mount an Environment as a local .env file. |
| `list_local_env_files` | List the local .env files of an Environment. |

## Important notes

- Tool parameters are written in camelCase: `accountId`, `environmentId`.
- The account identifier is the UUID of the account, as returned by `authenticate`.
- The Environment identifier is a UUID returned by `list_environments` or `create_environment`.
- The local .env file tools are available only on macOS and Linux.
)md";
  // Only a pointer and a length are copied here. The characters have static storage, so the view
  // stays valid for the life of the program and the caller has nothing to free. The text holds
  // quotes, backslashes and line feeds: code that puts it into a JSON answer must escape them,
  // since a bare line feed would split a message that is delimited by newlines.
  return kText;
}

// Works like getting_started_document(): the same constant view on each call, with no state to set
// up first. Its JSON samples are never parsed here, so a mistake in one would compile and reach
// the reader unnoticed.
std::string_view environments_guide_document() {
  // The `md` delimiter lets the text hold quotes and parentheses freely: the literal ends only at
  // `)md"`, whereas with a plain `R"(` the first `)"` in an edited sample would cut it short. The
  // view's length is counted up to the first null character, so the text must not contain one.
  static constexpr std::string_view kText = R"md(# Quorvane Environments Guide

## What are Environments?

Environments let developers store, share and inject environment variables (secrets). Each
Environment is a collection of key-value pairs kept in a Quorvane vault.
Learn more: https://docs.quorvane.com/environments

## Creating an Environment

Use `create_environment` with `accountId` and `environmentName`:

```json
{"accountId": "ACCOUNT_ID", "environmentName": "my-service-staging"}
```

The answer holds the new Environment's `environmentId`, needed for every later operation on it.

## Managing Variables

### Listing variable names

`list_variables` returns only the names of the variables, never their values:

```json
{"accountId": "ACCOUNT_ID", "environmentId": "ENVIRONMENT_ID"}
```

### Adding variables

`append_variables` takes a `name`, a `value` and `concealed` for each variable:

```json
{
  "accountId": "ACCOUNT_ID",
  "environmentId": "ENVIRONMENT_ID",
  "variables": [
    {"name": "ACME_API_KEY", "value": "sk-example", "concealed": true},
    {"name": "ACME_API_URL", "value": "https://api.acme.example", "concealed": false}
  ]
}
```

Set `concealed` to true for secrets such as API keys, tokens and passwords, and to false for
non-sensitive settings such as URLs and feature flags.

## Local .env Files (macOS and Linux only)

Environments can be mounted as local .env files that Quorvane keeps in sync.

### Creating a local .env file

```json
{"accountId": "ACCOUNT_ID", "environmentId": "ENVIRONMENT_ID", "environmentName": "my-service-staging", "mountPath": "/home/me/src/my-service/.env"}
```

### Listing local .env files

```json
{"accountId": "ACCOUNT_ID", "environmentId": "ENVIRONMENT_ID"}
```

Learn more: https://docs.quorvane.com/environments/local-env-files
)md";
  // The length excludes the terminating null but includes the line feed after the last line of
  // text, so the document ends with a complete line.
  return kText;
}

}  // namespace qv::mcp
