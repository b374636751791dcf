// Opens pages of a site in the system Chromium or Firefox, headless, and
// reports what each did: its script errors, the resources it was refused or
// could not load, anything it asked for outside the file system, and what the
// steps asked for read back. The tests judge the report; this script judges
// nothing.
//
//   node drive.js chromium|firefox STEPS.json REPORT.json
//
// Chromium is driven over its DevTools protocol, Firefox over WebDriver BiDi;
// each starts with a fresh profile folder, removed afterwards. The browsers
// are Debian's (/usr/bin/chromium, /usr/bin/firefox-esr), or those that the
// environment's CHROMIUM and FIREFOX name.
//
// STEPS.json is a list of steps, each {"page": FILE, ...} with any of:
//   "screenshot": FILE          the page as it looks, 1280 x 800
//   "hover": {"selector", "fx", "fy"}  the pointer at that fraction of the
//                               element's box; reports the text of the ".info"
//                               of its section
//   "click": SELECTOR           a click on the first match, before the rest
//   "type": {"selector", "text"}  the text typed into the first match
//   "key": KEY                  a key pressed (after the click and the typing);
//                               reports the page it leads to, the rest is of that page
//   "query": {NAME: SELECTOR}   reports the match count, the first one's text
//                               and its width in CSS pixels
//   "audio": true               reports each <audio>'s source and duration
// Every report also counts the page's images and those whose load failed.
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const puppeteer = require("puppeteer-core");

async function run(browser, step) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  const report = { page: step.page, errors: [], refused: [], outside: [], dialogs: [] };
  page.on("pageerror", (error) => report.errors.push(String(error.message || error)));
  page.on("console", (message) => {
    if (message.type() === "error") report.errors.push(message.text());
  });
  page.on("requestfailed", (request) =>
    report.refused.push(request.url() + " " + (request.failure() || {}).errorText));
  page.on("request", (request) => {
    if (!request.url().startsWith("file://")) report.outside.push(request.url());
  });
  page.on("dialog", async (dialog) => {
    report.dialogs.push(dialog.message());
    await dialog.dismiss();
  });
  await page.evaluateOnNewDocument(() => {
    window.__refused = [];
    document.addEventListener("securitypolicyviolation", (event) =>
      window.__refused.push(event.violatedDirective + " " + event.blockedURI));
  });
  await page.goto("file://" + path.resolve(step.page), { waitUntil: "load" });
  if (step.click) await page.click(step.click);
  if (step.type) await page.type(step.type.selector, step.type.text);
  if (step.key) {
    const before = page.url();
    await Promise.all([
      page.waitForNavigation({ timeout: 2000 }).catch(() => null),
      page.keyboard.press(step.key),
    ]);
    report.after_key = page.url() === before ? null : path.basename(new URL(page.url()).pathname);
  }
  if (step.hover) {
    const element = await page.$(step.hover.selector);
    if (element) await element.evaluate((node) => node.scrollIntoView({ block: "center" }));
    const box = element && (await element.boundingBox());
    if (box) {
      await page.mouse.move(box.x + box.width * step.hover.fx, box.y + box.height * step.hover.fy);
      report.info = await element.evaluate((node) => {
        const info = node.closest("section, main").querySelector(".info");
        return info ? info.textContent : null;
      });
    } else {
      report.info = null;
    }
  }
  if (step.query) {
    report.query = {};
    for (const [name, selector] of Object.entries(step.query)) {
      report.query[name] = await page.$$eval(selector, (found) => ({
        count: found.length,
        text: found.length ? found[0].textContent : null,
        width: found.length ? found[0].getBoundingClientRect().width : null,
      }));
    }
  }
  if (step.audio) {
    report.audio = await page.$$eval("audio", (players) =>
      Promise.all(players.map((player) => new Promise((resolve) => {
        const done = () => resolve({ src: player.getAttribute("src"), duration: player.duration,
                                     error: player.error ? player.error.code : 0 });
        if (player.readyState >= 1 || player.error) done();
        else {
          player.addEventListener("loadedmetadata", done, { once: true });
          player.addEventListener("error", done, { once: true });
          player.load();
        }
      }))));
  }
  report.images = await page.$$eval("img", (images) => ({
    total: images.length,
    // One whose load ended with nothing (a thumbnail out of sight loads lazily, later).
    broken: images.filter((image) => image.complete && image.naturalWidth === 0).length,
  }));
  if (step.screenshot) await page.screenshot({ path: step.screenshot, fullPage: false });
  report.refused.push(...(await page.evaluate(() => window.__refused)));
  await page.close();
  return report;
}

// Each browser headless with a fresh profile in `scratch`, and nothing that
// reaches out on its own: Chromium's background services off, and Firefox's
// updates, reports, studies and safe browsing (most of which puppeteer's
// Firefox profile turns off already). Chromium refuses to start as root
// without --no-sandbox. Firefox is given a home folder of its own there too:
// with a home it cannot write (a service user's) it never starts listening.
function launchOptions(name, scratch) {
  const profile = path.join(scratch, "profile");
  const timeouts = { timeout: 90000, protocolTimeout: 90000 };
  if (name === "chromium") {
    const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update",
                  "--disable-sync", "--user-data-dir=" + profile];
    if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
    return { executablePath: process.env.CHROMIUM || "/usr/bin/chromium", headless: true, args,
             ...timeouts };
  }
  if (name === "firefox") {
    const home = path.join(scratch, "home");
    fs.mkdirSync(profile);
    fs.mkdirSync(home);
    return { browser: "firefox", protocol: "webDriverBiDi", headless: true,
             executablePath: process.env.FIREFOX || "/usr/bin/firefox-esr", userDataDir: profile,
             env: { ...process.env, HOME: home, XDG_CACHE_HOME: path.join(home, ".cache"),
                    XDG_CONFIG_HOME: path.join(home, ".config"),
                    XDG_DATA_HOME: path.join(home, ".local", "share") },
             extraPrefsFirefox: { "app.normandy.enabled": false, "app.update.auto": false,
                                  "app.shield.optoutstudies.enabled": false,
                                  "browser.shell.checkDefaultBrowser": false,
                                  "messaging-system.rsexperimentloader.enabled": false,
                                  "network.captive-portal-service.enabled": false,
                                  "network.connectivity-service.enabled": false,
                                  "toolkit.telemetry.enabled": false },
             ...timeouts };
  }
  throw new Error("drive.js: no browser " + JSON.stringify(name) + ": chromium or firefox");
}

async function main() {
  const [name, stepsFile, reportFile] = process.argv.slice(2);
  if (!reportFile) throw new Error("usage: node drive.js chromium|firefox STEPS.json REPORT.json");
  const steps = JSON.parse(fs.readFileSync(stepsFile, "utf8"));
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "site-test-" + name + "-"));
  try {
    const browser = await puppeteer.launch(launchOptions(name, scratch));
    try {
      const reports = [];
      for (const step of steps) reports.push(await run(browser, step));
      fs.writeFileSync(reportFile, JSON.stringify(reports, null, 1));
    } finally {
      await browser.close();
    }
  } finally {
    fs.rmSync(scratch, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
