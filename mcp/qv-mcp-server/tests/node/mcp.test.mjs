// quorvane-mcp driven by the official MCP TypeScript SDK client, against the
// stand-in desktop application serving the MCP pipe.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { EmptyResultSchema, McpError } from '@modelcontextprotocol/sdk/types.js';
import { Machine, spawnServer, initializeRequest } from './harness.mjs';

const kSessionScopes = ['environments:list', 'environments:create'];
const kEnvironmentScopes = [
  'environments:rename', 'environments:list_variable_names', 'environments:update_secrets',
  'mounts:create', 'mounts:list',
];
// The request texts the server must send, written in wire order.
const req = {
  authenticate: () => JSON.stringify({ type: 'authenticate', requested_scopes: kSessionScopes }),
  authorize: (a, e) => JSON.stringify({
    type: 'authenticateEnvironment', account_uuid: a, environment: { environment_uuid: e },
    requested_scopes: kEnvironmentScopes,
  }),
  list: (a) => JSON.stringify({ type: 'listEnvironments', request: { accountId: a } }),
  create: (a, n) => JSON.stringify({ type: 'createEnvironment', request: { accountId: a, environmentName: n } }),
  rename: (a, e, n) => JSON.stringify({
    type: 'renameEnvironment', request: { accountId: a, environmentId: e, environmentName: n },
  }),
  vars: (a, e) => JSON.stringify({ type: 'listVariables', request: { accountId: a, environmentId: e } }),
  append: (a, e, v) => JSON.stringify({
    type: 'appendVariables', request: { accountId: a, environmentId: e, variables: v },
  }),
};

const text = (t) => ({ content: [{ type: 'text', text: t }], isError: false });

async function rejectsWith(promise, code, message) {
  await assert.rejects(promise, (e) => {
    assert.ok(e instanceof McpError, `not an McpError: ${e}`);
    assert.equal(e.code, code);
    assert.equal(e.message, `MCP error ${code}: ${message}`);
    return true;
  });
}

// The input schemas as sent, keys in the order they must arrive.
const prop = (description, type) => ({ description, type });
const schemaId = 'https://json-schema.org/draft/2020-12/schema';
const expectedTools = [
  {
    name: 'append_variables',
    description: 'Add environment variables to a Quorvane Environment.',
    inputSchema: {
      $schema: schemaId, title: 'AppendVariablesArgs',
      description: 'Arguments for the append_variables tool.', type: 'object',
      properties: {
        accountId: prop('The ID of the account the Environment belongs to', 'string'),
        environmentId: prop('The ID of the Environment to update variables in', 'string'),
        variables: {
          description: 'The variables to add to the Environment', type: 'array',
          items: { $ref: '#/$defs/VariableInput' },
        },
      },
      required: ['accountId', 'environmentId', 'variables'],
      $defs: {
        VariableInput: {
          description: 'A single environment variable to set.', type: 'object',
          properties: {
            name: prop('The name of the environment variable (e.g. ACME_API_KEY)', 'string'),
            value: prop('The value of the environment variable', 'string'),
            concealed: prop('Whether the value should be concealed when displayed', 'boolean'),
          },
          required: ['name', 'value', 'concealed'],
        },
      },
    },
  },
  {
    name: 'authenticate',
    description: 'Authenticate with the Quorvane desktop app to access Developer Environment tools.',
    inputSchema: { type: 'object', properties: {} },
  },
  {
    name: 'create_environment',
    description: 'Create a new Quorvane Environment in a specified account.',
    inputSchema: {
      $schema: schemaId, title: 'CreateEnvironmentArgs',
      description: 'Arguments for the create_environment tool.', type: 'object',
      properties: {
        accountId: prop('The ID of the account to create the Environment in', 'string'),
        environmentName: prop('The name for the new Environment', 'string'),
      },
      required: ['accountId', 'environmentName'],
    },
  },
  {
    name: 'list_environments',
    description: 'List all Quorvane Environments in a specified account.',
    inputSchema: {
      $schema: schemaId, title: 'ListEnvironmentsArgs',
      description: 'Arguments for the list_environments tool.', type: 'object',
      properties: { accountId: prop('The ID of the account to list Environments for', 'string') },
      required: ['accountId'],
    },
    annotations: { readOnlyHint: true },
  },
  {
    name: 'list_variables',
    description: 'Retrieve a list of environment variable names stored in a Quorvane Environment.',
    inputSchema: {
      $schema: schemaId, title: 'ListVariablesArgs',
      description: 'Arguments for the list_variables tool.', type: 'object',
      properties: {
        accountId: prop('The ID of the account the Environment belongs to', 'string'),
        environmentId: prop('The ID of the Environment to list variables for', 'string'),
      },
      required: ['accountId', 'environmentId'],
    },
    annotations: { readOnlyHint: true },
  },
  {
    name: 'rename_environment',
    description: 'Rename a Quorvane Environment in a specified account.',
    inputSchema: {
      $schema: schemaId, title: 'RenameEnvironmentArgs',
      description: 'Arguments for the rename_environment tool.', type: 'object',
      properties: {
        accountId: prop('The ID of the account the Environment belongs to', 'string'),
        environmentId: prop('The ID of the Environment to rename', 'string'),
        environmentName: prop('The new name for the Environment', 'string'),
      },
      required: ['accountId', 'environmentId', 'environmentName'],
    },
  },
];

const vars = [
  { name: 'ACME_API_KEY', value: 'sk-"secret"\\\n', concealed: true },
  { name: 'ACME_URL', value: 'https://acme.example/é', concealed: false },
];

describe('a session against the desktop application', () => {
  const machine = new Machine();
  let session;
  before(async () => {
    await machine.startDesktop({
      [req.authenticate()]: { type: 'authenticated', account_uuid: 'acc-1', approved_scopes: kSessionScopes },
      [req.list('acc-1')]: { type: 'listEnvironments', environments: [{ environmentId: 'env-1', name: 'Prod' }] },
      [req.list('acc-empty')]: { type: 'listEnvironments', environments: [] },
      [req.list('acc-missing')]: { type: 'accountNotFound' },
      [req.list('acc-policy')]: { type: 'disabledByPolicy' },
      [req.list('acc-net')]: { type: 'networkFailure' },
      [req.create('acc-1', '')]: { type: 'createEnvironment', environmentId: 'env-new' },
      [req.create('acc-net', 'X')]: { type: 'networkFailure' },
      [req.authorize('acc-1', 'env-1')]: { type: 'environmentAuthenticated', approved_scopes: [] },
      [req.authorize('acc-1', 'env-denied')]: { type: 'denied' },
      [req.authorize('acc-1', 'env-broken')]: { type: 'error', message: 'vault locked' },
      [req.rename('acc-1', 'env-1', 'Staging')]: { type: 'renameEnvironment' },
      [req.rename('acc-1', 'env-1', 'Net')]: { type: 'networkFailure' },
      [req.vars('acc-1', 'env-1')]: { type: 'listVariables', variableNames: ['ACME_API_KEY', 'ACME_URL'] },
      [req.append('acc-1', 'env-1', vars)]: { type: 'appendVariables' },
      [req.append('acc-1', 'env-1', [])]: { type: 'appError' },
    }, { type: 'error', message: 'unscripted request' });
    session = await machine.connect();
  });
  after(async () => {
    await session.client.close();
    await machine.close();
  });

  test('initialize announces the protocol layer, the capabilities and the instructions', () => {
    const { client } = session;
    assert.deepEqual(client.getServerVersion(), { name: 'qv-mcp-rpc', version: '0.1.0' });
    assert.deepEqual(client.getServerCapabilities(), { resources: {}, tools: {} });
    const instructions = client.getInstructions();
    assert.equal(instructions,
      'This MCP server exposes tools for managing Quorvane Environments. You can list, create, and '
      + 'rename Environments, and read and update environment variables (secrets). Note: Features '
      + 'like local .env file destinations (locally mounted .env files) are only supported on macOS '
      + 'and Linux. Read the getting-started and environments-guide resources first.'
      + ' Documentation: Environments \u2014 https://docs.quorvane.com/environments'
      + ' Local .env files \u2014 https://docs.quorvane.com/environments/local-env-files');
  });

  test('tools/list gives six tools, sorted, with byte-exact input schemas', async () => {
    const listed = await session.client.listTools();
    assert.deepEqual(listed.tools.map((t) => t.name), expectedTools.map((t) => t.name));
    // The SDK rebuilds objects; the line as sent keeps the server's key order.
    const answer = await session.request('tools/list');
    assert.equal(JSON.stringify(answer), JSON.stringify({
      jsonrpc: '2.0', id: answer.id, result: { tools: expectedTools },
    }));
  });

  test('resources/list and resources/read of both documents', async () => {
    const { resources } = await session.client.listResources();
    assert.deepEqual(resources.map((r) => [r.uri, r.name, r.title, r.mimeType]), [
      ['quorvane://docs/getting-started', 'getting-started', 'Getting Started', 'text/markdown'],
      ['quorvane://docs/environments-guide', 'environments-guide', 'Environments Guide', 'text/markdown'],
    ]);
    for (const [uri, heading] of [
      ['quorvane://docs/getting-started', '# Getting Started with Quorvane Environments MCP Server'],
      ['quorvane://docs/environments-guide', '# Quorvane Environments Guide'],
    ]) {
      const { contents } = await session.client.readResource({ uri });
      assert.equal(contents.length, 1);
      assert.equal(contents[0].uri, uri);
      assert.equal(contents[0].mimeType, 'text');
      assert.ok(contents[0].text.startsWith(heading));
    }
    for (const uri of ['quorvane://docs/getting-started/', 'QUORVANE://docs/getting-started', 'quorvane://docs']) {
      await rejectsWith(session.client.readResource({ uri }), -32602, `Unknown resource: ${uri}`);
    }
  });

  test('default answers, unknown methods and echoed ids', async () => {
    assert.deepEqual(await session.client.ping(), {});
    await rejectsWith(session.client.request({ method: 'made/up' }, EmptyResultSchema), -32601, 'made/up');
    const answers = [
      ['ping', undefined, 'abc', { jsonrpc: '2.0', id: 'abc', result: {} }],
      ['ping', {}, 42, { jsonrpc: '2.0', id: 42, result: {} }],
      ['completion/complete', { ref: { type: 'ref/prompt', name: 'x' }, argument: { name: 'a', value: '' } }, 'c',
        { jsonrpc: '2.0', id: 'c', result: { completion: { values: [] } } }],
      ['prompts/list', undefined, 'p', { jsonrpc: '2.0', id: 'p', result: { prompts: [] } }],
      ['resources/templates/list', undefined, 't', { jsonrpc: '2.0', id: 't', result: { resourceTemplates: [] } }],
      ['prompts/get', { name: 'x' }, 'g', { jsonrpc: '2.0', id: 'g', error: { code: -32601, message: 'prompts/get' } }],
      ['logging/setLevel', { level: 'info' }, 'l',
        { jsonrpc: '2.0', id: 'l', error: { code: -32601, message: 'logging/setLevel' } }],
      ['resources/subscribe', { uri: 'x' }, 's',
        { jsonrpc: '2.0', id: 's', error: { code: -32601, message: 'resources/subscribe' } }],
      ['tasks/list', undefined, 'k', { jsonrpc: '2.0', id: 'k', error: { code: -32601, message: 'tasks/list' } }],
      ['tools/call', { name: 'authenticate', task: {} }, 'ta',
        { jsonrpc: '2.0', id: 'ta', error: { code: -32602, message: 'Tool does not support task-based invocation' } }],
      ['tools/call', { name: 'nope', task: {} }, 'tn',
        { jsonrpc: '2.0', id: 'tn', error: { code: -32603, message: 'Task processing not implemented' } }],
    ];
    for (const [method, params, id, expected] of answers) {
      assert.equal(JSON.stringify(await session.request(method, params, id)), JSON.stringify(expected), method);
    }
    // A second initialize is answered with the same information.
    const again = await session.request('initialize', initializeRequest.params, 'init-2');
    assert.equal(again.result.serverInfo.name, 'qv-mcp-rpc');
    assert.equal(again.result.protocolVersion, '2025-06-18');
  });

  test('every tool succeeds with its answer', async () => {
    const c = session.client;
    assert.deepEqual(await c.callTool({ name: 'authenticate', arguments: { accountId: 'ignored' } }),
      text('{"account_id":"acc-1"}'));
    assert.deepEqual(await c.callTool({ name: 'list_environments', arguments: { accountId: 'acc-1' } }),
      text('{\n  "environments": [\n    {\n      "environmentId": "env-1",\n      "name": "Prod"\n    }\n  ]\n}'));
    assert.deepEqual(await c.callTool({ name: 'list_environments', arguments: { accountId: 'acc-empty' } }),
      text('{\n  "environments": []\n}'));
    assert.deepEqual(await c.callTool({ name: 'create_environment', arguments: { accountId: 'acc-1', environmentName: '' } }),
      text('{\n  "environmentId": "env-new"\n}'));
    assert.deepEqual(await c.callTool({
      name: 'rename_environment', arguments: { accountId: 'acc-1', environmentId: 'env-1', environmentName: 'Staging' },
    }), text('Environment successfully renamed.'));
    assert.deepEqual(await c.callTool({ name: 'list_variables', arguments: { accountId: 'acc-1', environmentId: 'env-1' } }),
      text('{\n  "variableNames": [\n    "ACME_API_KEY",\n    "ACME_URL"\n  ]\n}'));
    assert.deepEqual(await c.callTool({
      name: 'append_variables',
      arguments: { accountId: 'acc-1', environmentId: 'env-1', variables: [vars[0], ['ACME_URL', vars[1].value, false]] },
    }), text('Environment variables successfully updated.'));
  });

  test('every tool fails with its protocol error', async () => {
    const c = session.client;
    const call = (name, args) => c.callTool({ name, arguments: args });
    const cases = [
      ['list_environments', { accountId: 'acc-missing' }, -32602, 'Account not found with ID: acc-missing'],
      ['list_environments', { accountId: 'acc-policy' }, -32600, 'Quorvane Environments are disabled for this account by policy'],
      ['list_environments', { accountId: 'acc-net' }, -32603, 'An unexpected error occurred'],
      ['list_environments', { accountId: 'acc-other' }, -32600, 'unscripted request'],
      ['create_environment', { accountId: 'acc-net', environmentName: 'X' }, -32603,
        'Unable to create Environment. Please check your network connection.'],
      ['rename_environment', { accountId: 'acc-1', environmentId: 'env-1', environmentName: 'Net' }, -32603,
        'Unable to rename Environment. Please check your network connection.'],
      ['rename_environment', { accountId: 'acc-1', environmentId: 'env-denied', environmentName: 'Y' }, -32600,
        'Environment authorization denied by user.'],
      ['list_variables', { accountId: 'acc-1', environmentId: 'env-broken' }, -32603, 'desktop app error: vault locked'],
      ['append_variables', { accountId: 'acc-1', environmentId: 'env-1', variables: [] }, -32603,
        'An unexpected error occurred while updating variables'],
      ['list_environment', { accountId: 'acc-1' }, -32602, 'tool not found'],
      ['Authenticate', {}, -32602, 'tool not found'],
    ];
    for (const [name, args, code, message] of cases) await rejectsWith(call(name, args), code, message);
  });

  test('malformed arguments are refused before anything reaches the desktop application', async () => {
    const before = machine.requests().length;
    const m = (x) => `failed to deserialize parameters: ${x}`;
    const cases = [
      ['list_environments', undefined, m('missing field `accountId`')],
      ['list_environments', { account_id: 'acc-1' }, m('missing field `accountId`')],
      ['list_environments', { accountId: 5 }, m('invalid type: integer `5`, expected a string')],
      ['list_environments', { accountId: null }, m('invalid type: null, expected a string')],
      ['rename_environment', { accountId: 'a' }, m('missing field `environmentId`')],
      ['rename_environment', { accountId: 'a', environmentId: 'e' }, m('missing field `environmentName`')],
      ['append_variables', { accountId: 'a', environmentId: 'e', variables: {} }, m('invalid type: map, expected a sequence')],
      ['append_variables', { accountId: 'a', environmentId: 'e', variables: [{ name: 'n', value: 'v' }] },
        m('missing field `concealed`')],
      ['append_variables', { accountId: 'a', environmentId: 'e', variables: [{ name: 'n', value: 'v', concealed: 'true' }] },
        m('invalid type: string "true", expected a boolean')],
      ['append_variables', { accountId: 'a', environmentId: 'e', variables: [['n', 'v']] },
        m('invalid length 2, expected struct VariableInput with 3 elements')],
      ['append_variables', { accountId: 'a', environmentId: 'e', variables: [['n', 'v', true, 4]] },
        m('invalid length 4, expected fewer elements in array')],
      ['append_variables', { accountId: 'a', environmentId: 'e', variables: ['n'] },
        m('invalid type: string "n", expected struct VariableInput')],
    ];
    for (const [name, args, message] of cases) {
      await rejectsWith(session.client.callTool({ name, arguments: args }), -32602, message);
    }
    assert.equal(machine.requests().length, before);
  });

  test('environment tools ask for approval first, every time', async () => {
    const before = machine.requests().length;
    await rejectsWith(session.client.callTool({
      name: 'list_variables', arguments: { accountId: 'acc-1', environmentId: 'env-denied' },
    }), -32600, 'Environment authorization denied by user.');
    await session.client.callTool({ name: 'list_variables', arguments: { accountId: 'acc-1', environmentId: 'env-1' } });
    await session.client.callTool({ name: 'list_variables', arguments: { accountId: 'acc-1', environmentId: 'env-1' } });
    assert.deepEqual(machine.requests().slice(before), [
      req.authorize('acc-1', 'env-denied'),
      req.authorize('acc-1', 'env-1'), req.vars('acc-1', 'env-1'),
      req.authorize('acc-1', 'env-1'), req.vars('acc-1', 'env-1'),
    ]);
  });

  test('concurrent calls are each answered by id', async () => {
    const calls = [];
    for (let i = 0; i < 8; i++) {
      calls.push(session.client.callTool({ name: 'list_environments', arguments: { accountId: i % 2 ? 'acc-1' : 'acc-empty' } }));
    }
    const results = await Promise.all(calls);
    const listed = '{\n  "environments": [\n    {\n      "environmentId": "env-1",\n      "name": "Prod"\n    }\n  ]\n}';
    const none = '{\n  "environments": []\n}';
    results.forEach((r, i) => assert.deepEqual(r.content, [{ type: 'text', text: i % 2 ? listed : none }]));
  });
});

test('a normal run of the installed server logs no ERROR line', async () => {
  const machine = new Machine();
  try {
    await machine.startDesktop({
      [req.authenticate()]: { type: 'authenticated', account_uuid: 'acc-1', approved_scopes: kSessionScopes },
      [req.list('acc-1')]: { type: 'listEnvironments', environments: [{ environmentId: 'env-1', name: 'Prod' }] },
      [req.authorize('acc-1', 'env-1')]: { type: 'environmentAuthenticated', approved_scopes: kEnvironmentScopes },
      [req.vars('acc-1', 'env-1')]: { type: 'listVariables', variableNames: ['ACME_API_KEY'] },
    });
    const session = await machine.connect(machine.installServer());
    await session.client.callTool({ name: 'authenticate' });
    await session.client.callTool({ name: 'list_environments', arguments: { accountId: 'acc-1' } });
    const r = await session.client.callTool({ name: 'list_variables', arguments: { accountId: 'acc-1', environmentId: 'env-1' } });
    assert.deepEqual(r, text('{\n  "variableNames": [\n    "ACME_API_KEY"\n  ]\n}'));
    await session.client.close();
    assert.deepEqual(machine.logMessages(), [
      'INFO quorvane-mcp started',
      'INFO Installer=EXE (x64)',
      'INFO MCP -- authenticating session with scopes',
      'INFO MCP -- authentication approved via tool',
      'INFO quorvane-mcp shutting down',
    ]);
  } finally {
    await machine.close();
  }
});

describe('authenticate answers', () => {
  for (const [answer, code, message] of [
    [{ type: 'denied' }, -32600, 'Authorization denied by user.'],
    [{ type: 'error', message: 'app says no' }, -32603, 'desktop app error: app says no'],
    [{ type: 'listVariables', variableNames: [] }, -32603, 'invalid response from desktop app'],
    ['{"type":"authenticated","account_uuid":"u","approved_scopes":[]} trailing', -32603, 'invalid response from desktop app'],
  ]) {
    test(`${JSON.stringify(answer)} gives ${code}`, async () => {
      const m2 = new Machine();
      await m2.startDesktop({ [req.authenticate()]: answer });
      const session = await m2.connect();
      await rejectsWith(session.client.callTool({ name: 'authenticate' }), code, message);
      await session.client.close();
      await m2.close();
    });
  }
});

describe('the handshake', () => {
  const machine = new Machine();
  after(() => machine.close());

  const refused = [
    ['a request before initialize', [{ jsonrpc: '2.0', id: 1, method: 'tools/list' }], 'Error: ExpectedInitializeRequest("tools/list")\n'],
    ['a notification before initialize', [{ jsonrpc: '2.0', method: 'notifications/initialized' }], 'Error: ExpectedInitializeRequest("notifications/initialized")\n'],
    ['input closed before initialize', [], 'Error: ConnectionClosed("initialize request")\n'],
    ['a request before the initialized notification', [initializeRequest, { jsonrpc: '2.0', id: 2, method: 'ping' }], 'Error: ExpectedInitializedNotification("ping")\n'],
  ];
  for (const [name, messages, error] of refused) {
    test(`${name} ends with status 1`, async () => {
      const server = spawnServer(machine.env);
      for (const m of messages) server.send(m);
      server.child.stdin.end();
      const { code, stderr } = await server.exited;
      assert.equal(code, 1);
      assert.equal(stderr, error);
    });
  }

  test('a line that is no JSON-RPC message ends the input: status 0 and one line on standard error', async () => {
    const server = spawnServer(machine.env);
    server.send(initializeRequest);
    server.send({ jsonrpc: '2.0', method: 'notifications/initialized' });
    server.send({ jsonrpc: '2.0', id: 1, method: 'ping' });
    server.child.stdin.write('{"token":"not for the log"}\n');
    server.send({ jsonrpc: '2.0', id: 2, method: 'ping' });  // never read
    server.child.stdin.end();
    const { code, stdout, stderr } = await server.exited;
    assert.equal(code, 0);
    assert.equal(stderr, 'quorvane-mcp: input line 4 is not a JSON-RPC 2.0 message; no more input is read\n');
    assert.deepEqual(stdout.trim().split('\n').map((l) => JSON.parse(l).id), [0, 1]);
  });

  test('closing the input mid-call ends the server with status 0 after a short grace, a call still waiting for the application unanswered', async () => {
    const own = new Machine();  // no desktop application: the call waits for it to start
    const server = spawnServer(own.env);
    server.send(initializeRequest);
    server.send({ jsonrpc: '2.0', method: 'notifications/initialized' });
    server.send({ jsonrpc: '2.0', id: 'call', method: 'tools/call', params: { name: 'list_environments', arguments: { accountId: 'a' } } });
    server.child.stdin.end();
    const { code, stdout } = await server.exited;
    assert.equal(code, 0);
    const lines = stdout.trim().split('\n').map((l) => JSON.parse(l));
    assert.deepEqual(lines.map((l) => l.id), [0]);
    assert.deepEqual(own.logMessages(), [
      'INFO quorvane-mcp started',
      'ERROR Installer=Unknown (UnknownInstallerType)',
      'INFO MCP -- IPC unavailable, attempting to launch Quorvane',
      'INFO qv-qvh-launcher -- launching Quorvane desktop app',
      'ERROR qv-qvh-launcher -- could not find Quorvane to launch',
      'ERROR MCP -- could not launch Quorvane',
      'INFO quorvane-mcp shutting down',
    ]);
    await own.close();
  });

  test('a long input line is read whole', async () => {
    const own = new Machine();
    await own.startDesktop({ [req.authorize('a', 'e')]: { type: 'environmentAuthenticated', approved_scopes: [] } },
      { type: 'appendVariables' });
    const session = await own.connect();
    const big = Array.from({ length: 200 }, (_, i) => ({ name: `V${i}`, value: 'x'.repeat(100), concealed: i % 2 === 0 }));
    const r = await session.client.callTool({ name: 'append_variables', arguments: { accountId: 'a', environmentId: 'e', variables: big } });
    assert.deepEqual(r, text('Environment variables successfully updated.'));
    assert.equal(own.requests().at(-1), req.append('a', 'e', big));
    await session.client.close();
    await own.close();
  });
});
