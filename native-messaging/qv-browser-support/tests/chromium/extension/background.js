// The extension side of the host's end-to-end test in a real browser. It runs
// once when the service worker starts, talks to the browser-support host over
// native messaging and checks every answer against what the stand-in desktop
// application was scripted to send (chromium_test.cc holds that script). Each
// step is logged as "QVEXT step NAME ok" or "QVEXT step NAME FAIL why", then
// "QVEXT done"; the browser prints console lines on its standard error.
const HOST = "com.quorvane.browser_support";
const HOST_VIA_SCRIPT = "com.quorvane.browser_support_via_script";
const LARGEST_ANSWER = 1048576;  // the browser's limit for one message from a host
const TEXT = "h\u00e9llo \u2713 \ud834\udd1e \"q\" \\ \n\u0001";

const GREETING = '{"type":"Notification","content":{"type":"LockStateChanged","content":"Locked"}}';
const lockStateAnswer = (id) =>
  `{"type":"Success","content":{"callbackId":${id},"response":{"type":"NmLockState","content":{"lockState":"Unlocked"}},"browser_state":{"type":"Known"}}}`;
const TIMESTAMP = "\"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\\.[0-9]{1,7})?Z\"";
const hostNotification = (content, state) => new RegExp(
  `^\\{"type":"NotificationModern","content":\\{"content":${content},"browser_state":${state},"timestamp":${TIMESTAMP}\\}\\}$`);

// A port whose messages queue up until a step takes them.
function openPort(host) {
  const port = chrome.runtime.connectNative(host);
  const queue = [];
  const waiting = [];
  let closed = null;
  port.onMessage.addListener((m) => {
    const w = waiting.shift();
    if (w) w.resolve(m); else queue.push(m);
  });
  port.onDisconnect.addListener(() => {
    closed = (chrome.runtime.lastError && chrome.runtime.lastError.message) || "disconnected";
    while (waiting.length) waiting.shift().reject(new Error(closed));
  });
  return {
    send(message) { port.postMessage(message); },
    next(timeoutMs = 20000) {
      if (queue.length) return Promise.resolve(queue.shift());
      if (closed) return Promise.reject(new Error(closed));
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error("no message in time")), timeoutMs);
        waiting.push({
          resolve: (m) => { clearTimeout(timer); resolve(m); },
          reject: (e) => { clearTimeout(timer); reject(e); },
        });
      });
    },
    // Resolves with the disconnect's reason once the host has gone.
    closed(timeoutMs = 20000) {
      return new Promise((resolve, reject) => {
        const started = Date.now();
        const poll = () => {
          if (closed) return resolve(closed);
          if (Date.now() - started > timeoutMs) return reject(new Error("still connected"));
          setTimeout(poll, 20);
        };
        poll();
      });
    },
    disconnect() { port.disconnect(); },
  };
}

function expectText(got, want) {
  const text = JSON.stringify(got);
  if (typeof want === "string" ? text !== want : !want.test(text))
    throw new Error(`got ${text.slice(0, 300)}, want ${String(want).slice(0, 300)}`);
}

async function step(name, fn) {
  try {
    await fn();
    console.log(`QVEXT step ${name} ok`);
  } catch (e) {
    console.log(`QVEXT step ${name} FAIL ${String((e && e.message) || e).replace(/\s+/g, " ")}`);
  }
}

async function main() {
  const p = openPort(HOST);
  // The host connects to the desktop application at once; the application
  // greets every new connection.
  await step("greeting", async () => expectText(await p.next(), GREETING));
  await step("lock_state", async () => {
    p.send({ callbackId: 1, invocation: { type: "NmLockState" } });
    expectText(await p.next(), lockStateAnswer(1));
  });
  await step("non_ascii_text", async () => {
    p.send({ callbackId: 2, invocation: { type: "NmOfflineStatus" } });
    const got = await p.next();
    if (got.type !== "Failure" || got.content.callbackId !== 2 ||
        got.content.response.type !== "UnableToProcessRequest" || got.content.response.content !== TEXT)
      throw new Error("got " + JSON.stringify(got));
  });
  await step("largest_answer", async () => {
    p.send({ callbackId: 3, invocation: { type: "NmShowUnlock" } });
    const got = await p.next();
    const text = JSON.stringify(got);
    if (text.length !== LARGEST_ANSWER) throw new Error(`answer of ${text.length} bytes`);
    const pad = got.content.response.content.content;
    if (got.content.callbackId !== 3 || !/^x+$/.test(pad)) throw new Error("answer changed on the way");
  });
  await step("pipelined", async () => {
    const ids = Array.from({ length: 50 }, (_, i) => 100 + i);
    for (const id of ids) p.send({ callbackId: id, invocation: { type: "NmLockState" } });
    for (const id of ids) expectText(await p.next(), lockStateAnswer(id));
  });
  await step("unknown_invocation", async () => {
    p.send({ callbackId: 7, invocation: { type: "NoSuchInvocation" } });
    expectText(await p.next(),
      '{"type":"BrowserSupport","content":{"callbackId":7,"response":"UnknownInvocation","browser_state":{"type":"Known"}}}');
  });
  await step("app_quit_and_reconnect", async () => {
    // The application closes the pipe in the middle of its answer.
    p.send({ callbackId: 8, invocation: { type: "Lock" } });
    expectText(await p.next(), hostNotification('\\{"type":"AppQuit"\\}', '\\{"type":"Known"\\}'));
    p.send({ callbackId: 9, invocation: { type: "NmLockState" } });
    expectText(await p.next(), GREETING);
    expectText(await p.next(), lockStateAnswer(9));
  });
  p.disconnect();

  await step("one_shot", async () => {
    // A host of its own for one message: its first message is the greeting.
    const got = await chrome.runtime.sendNativeMessage(HOST, { callbackId: 10, invocation: { type: "NmLockState" } });
    expectText(got, GREETING);
  });

  await step("unsigned_parent_refused", async () => {
    const q = openPort(HOST_VIA_SCRIPT);
    expectText(await q.next(), hostNotification(
      '\\{"type":"BrowserVerificationFailed","content":"BrowserSignatureInvalid"\\}', '\\{"type":"Unknown"\\}'));
    await q.closed();
  });
}

main()
  .catch((e) => console.log(`QVEXT step main FAIL ${String((e && e.stack) || e).replace(/\s+/g, " ")}`))
  .finally(() => console.log("QVEXT done"));
