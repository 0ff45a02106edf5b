#!/usr/bin/env python3
"""tesseld's status page in a real browser: headless Chromium, driven by Selenium, against
tesseld serving three simulated machines on pseudo-terminal lines.

    status_page_test.py TESSELD MACHINESIM

A program is sent from the page and watched going out (its progress seen midway), it arrives
byte for byte and the history shows it; a program gone from the folder is refused next to its
tile; a program the control punches by itself shows on its tile; an unplugged line reads
"Port missing"; the queue and both cancels work from the page;
at phone width nothing scrolls sideways; the page says so when the service is gone; and
beyond this computer it takes the token once from the address, and says how to log in again
when the token changed.

With TESSEL_SCREENSHOT=FILE it also saves the page at 1280x800 while one machine sends with a
program waiting, one is idle and one has lost its port. Exits 77 (skipped) when Chromium, its
driver or Selenium is not installed.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import traceback
from pathlib import Path

SKIPPED = 77
CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
WAIT_S = 60

try:
    from selenium import webdriver
    from selenium.common.exceptions import TimeoutException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    webdriver = None

# Machine name -> its COM port and folder. Each one's control is machinesim's drip-fed one:
# Xon/Xoff and the Start, Ready, Stop and End strings of the machine record below.
PUNCHING = "Lathe 2"   # the machine whose control punches a program by itself
MACHINES = {
    "Mill 1": (1, "mill-1"),
    "Lathe 2": (2, "lathe-2"),
    "Machining Center": (3, "machining-center"),
}

# A download machine at 9600 baud whose program goes out exactly as it is in the folder
# (no comment filter, no leader), so that what arrives can be compared with the file.
MACHINE_RECORD = """[{name}]
CAP=D
DIRDN={folder}
EXTDN=.nc
PORTSPEED={com},9600
BITS=8,1,0
SHAKEPROTO=1,0
DELAYS=0
EOBCC=0,0
FSPECDN=0,0,0
FSPECUP=0,0,0
LEADER=0,0,0
ACTION0=^R
ACTION1=READY
ACTION2=^T
ACTION3=END
"""

# The lathe also keeps what its control punches by itself (auto-receive): into its folder,
# ended by "%".
LATHE_UPLOAD = """DIRUP={folder}
EXTUP=.nc
ACTION7=%
"""

TERMINAL_RECORD = """Tessel Configuration File - Do Not Edit
[]
CAP=T
PORTSPEED=1,9600
BITS=8,1,0
SHAKEPROTO=1,0
DELAYS=0
EOBCC=0,0
FSPECDN=0,0,0
FSPECUP=0,0,0
LEADER=0,0,0
"""


def nc_program(number, blocks):
    """A part program of about 30 characters a block, with the CR LF ends it goes out with."""
    lines = ["%", f"O{number}"]
    for i in range(1, blocks + 1):
        lines.append(f"N{i * 10} G01 X{i % 400}.{i * 7 % 1000:03d} Y-{i % 97}.5 F300")
    lines += ["M30", "%"]
    return ("\r\n".join(lines) + "\r\n").encode("ascii")


class Failure(Exception):
    pass


def check(condition, text):
    if not condition:
        raise Failure(text)


class Rig:
    """The processes of one run: the simulated machines, tesseld and the browser."""

    def __init__(self, tesseld, machinesim, work):
        self.tesseld = tesseld
        self.machinesim = machinesim
        self.work = work
        self.sims = {}          # machine name -> Popen
        self.service = None
        self.service_log = []
        self.driver = None
        self.ports = work / "tessel.ports"
        self.config = work / "tessel.tesselcfg"

    # -- the machines ------------------------------------------------------------------------

    def folder(self, name):
        return self.work / MACHINES[name][1]

    def punched(self):
        """The program the lathe's control punches when its key is pressed."""
        return self.work / "punched-O4242.nc"

    def received(self, name):
        return self.work / (MACHINES[name][1] + "-received.nc")

    def start_machines(self):
        # One after the other: each writes its line into the shared port map before it prints
        # its device.
        for name, (com, _) in MACHINES.items():
            self.folder(name).mkdir()
            sim = subprocess.Popen(
                [self.machinesim, "--port-map", str(self.ports), "--com", str(com), "--baud", "9600",
                 "--xon-xoff", "--download-start", r"\x12", "--download-ready", "READY",
                 "--download-stop", r"\x14", "--download-end", "END", "--save", str(self.received(name)),
                 *(["--punch-on-key", "--punch", str(self.punched()), "--upload-end", "%"] if name == PUNCHING else [])],
                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            self.sims[name] = sim
            device = sim.stdout.readline().strip()
            check(device, f"machinesim for {name} did not start")

    def unplug(self, name):
        """Ends a machine's line and points its COM port at a device that is not there."""
        sim = self.sims.pop(name)
        stop(sim)
        com = MACHINES[name][0]
        kept = [line for line in self.ports.read_text().splitlines() if not line.startswith(f"COM{com}=")]
        kept.append(f"COM{com}=/dev/serial/by-id/usb-unplugged")
        fresh = self.ports.with_suffix(".new")
        fresh.write_text("\n".join(kept) + "\n")
        os.replace(fresh, self.ports)

    # -- the service -------------------------------------------------------------------------

    def start_service(self, listen="127.0.0.1:0", extra=()):
        records = [TERMINAL_RECORD]
        for name, (com, folder) in MACHINES.items():
            record = MACHINE_RECORD.format(name=name, folder=self.work / folder, com=com)
            if name == PUNCHING:
                record = record.replace("CAP=D", "CAP=B") + LATHE_UPLOAD.format(folder=self.work / folder)
            records.append(record)
        self.config.write_text("".join(records))
        service_file = self.work / "tesseld.conf"
        service_file.write_text("".join(
            f"[{name}]\nserved=true\n" + ("auto_receive=true\nend_of_file_ms=1500\n" if name == PUNCHING else "")
            for name in MACHINES))
        self.service = subprocess.Popen(
            [self.tesseld, "--config", str(self.config), "--service", str(service_file),
             "--listen", listen, "--history", str(self.work / "history.sqlite"), *extra],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        listening = threading.Event()
        address = []

        def read_log():
            for line in self.service.stderr:
                self.service_log.append(line.rstrip("\n"))
                found = re.search(r"listening on (http://\S+/)", line)
                if found and not address:
                    address.append(found.group(1))
                    listening.set()
            listening.set()

        threading.Thread(target=read_log, daemon=True).start()
        listening.wait(WAIT_S)
        check(address, "tesseld did not say where it listens")
        return address[0]

    def stop_service(self):
        stop(self.service)

    # -- the browser -------------------------------------------------------------------------

    def open_browser(self):
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for argument in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--disable-gpu",
                         "--window-size=1280,800", "--hide-scrollbars", "--lang=en-US",
                         f"--user-data-dir={self.work / 'chromium'}"):
            options.add_argument(argument)
        # The page's console goes into the failure report.
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        service = Service(executable_path=CHROMEDRIVER,
                          service_args=[f"--log-path={self.work / 'chromedriver.log'}"])
        self.driver = webdriver.Chrome(service=service, options=options)
        return self.driver

    def console(self):
        try:
            return [entry["message"] for entry in self.driver.get_log("browser")] if self.driver else []
        except Exception:  # the browser may be gone already
            return ["(not to be had)"]

    def close(self):
        if self.driver is not None:
            try:
                self.driver.quit()
            except Exception:  # the browser may be gone already
                pass
        stop(self.service)
        for sim in self.sims.values():
            stop(sim)


def stop(process):
    if process is None or process.poll() is not None:
        return
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


# -- reading the page ----------------------------------------------------------------------------

# One round trip for what the test looks at on a tile.
TILE_SCRIPT = """
const tile = document.querySelector(`[data-machine="${arguments[0]}"]`);
if (!tile) return null;
const bar = tile.querySelector('.bar');
const last = tile.querySelector('.last');
const error = tile.querySelector('.error');
return {
  name: tile.querySelector('.name').textContent,
  state: tile.dataset.state,
  word: tile.querySelector('.state-word').textContent,
  program: tile.querySelector('.program-name').textContent,
  progress: bar.hasAttribute('value') ? Number(bar.getAttribute('value')) : null,
  queue: [...tile.querySelectorAll('.queue li')].map((li) => li.querySelector('.queued-program').textContent),
  outcome: last.dataset.outcome ?? null,
  last: tile.querySelector('.last-text').textContent,
  error: error.hidden ? '' : error.querySelector('.error-text').textContent,
  control: [...tile.querySelectorAll('.control-list li')].map((li) => li.textContent),
};
"""

HISTORY_SCRIPT = """
return [...document.querySelectorAll('#history tbody tr')].map((tr) => {
  const row = {};
  for (const td of tr.cells) row[td.dataset.label] = td.textContent;
  return row;
});
"""

LAYOUT_SCRIPT = """
const shown = (e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden';
return {
  scrollWidth: document.documentElement.scrollWidth,
  innerWidth: window.innerWidth,
  tileLefts: [...document.querySelectorAll('.tile')].map((t) => Math.round(t.getBoundingClientRect().left)),
  smallButtons: [...document.querySelectorAll('button')].filter(shown)
      .map((b) => b.getBoundingClientRect()).filter((r) => r.height < 44 || r.width < 44).length,
};
"""


def tile(driver, index):
    return driver.execute_script(TILE_SCRIPT, index)


def wait_for(driver, what, condition):
    """Waits until condition() is true; `what` says what was awaited when it never is."""
    try:
        return WebDriverWait(driver, WAIT_S, poll_frequency=0.1).until(lambda _: condition())
    except TimeoutException:
        raise Failure(f"waited {WAIT_S} s in vain: {what}") from None


def index_of(name):
    # Record 0 is the terminal, the machines follow in the configuration's order.
    return list(MACHINES).index(name) + 1


def send_from_page(driver, name, program):
    index = index_of(name)
    driver.find_element(By.CSS_SELECTOR, f'[data-machine="{index}"] .send').click()
    entry = f'#picker[open] [data-program="{program}"]'
    wait_for(driver, f"{program} in {name}'s picker",
             lambda: driver.find_elements(By.CSS_SELECTOR, entry))
    return driver.find_element(By.CSS_SELECTOR, entry)


def emulate(driver, width, height, mobile):
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": mobile})


# -- the run -------------------------------------------------------------------------------------

def run(rig, screenshot):
    mill, lathe, center = "Mill 1", "Lathe 2", "Machining Center"
    programs = {
        (mill, "O1000.nc"): nc_program(1000, 300),    # about 9 s at 9600 baud
        (mill, "O1100.nc"): nc_program(1100, 1200),   # long enough to be cancelled midway
        (lathe, "O2000.nc"): nc_program(2000, 100),
        (lathe, "O3000.nc"): nc_program(3000, 10),
    }
    rig.punched().write_bytes(b"O4242\r\nN10 G01 X1. F200\r\nN20 M30\r\n")
    rig.start_machines()
    for (name, file), data in programs.items():
        (rig.folder(name) / file).write_bytes(data)
    address = rig.start_service()
    driver = rig.open_browser()
    driver.get(address)

    # Every served machine has its tile, with its line open.
    wait_for(driver, "three tiles, each idle",
             lambda: all((tile(driver, index_of(n)) or {}).get("state") == "idle" for n in MACHINES))
    for name in MACHINES:
        shown = tile(driver, index_of(name))
        check(shown["name"] == name and shown["word"] == "Idle", f"tile of {name}: {shown}")

    # Two downloads at once from the page. The mill's is watched going out.
    send_from_page(driver, mill, "O1000.nc").click()
    send_from_page(driver, lathe, "O2000.nc").click()
    seen = {"midway": 0, "states": set()}

    def mill_done():
        now = tile(driver, index_of(mill))
        seen["states"].add(now["state"])
        if now["state"] == "sending" and now["progress"] is not None and now["progress"] < 100:
            seen["midway"] = max(seen["midway"], now["progress"])
        return now["outcome"] == "complete" and now["last"] == "O1000.nc: complete" and now["state"] == "idle"

    wait_for(driver, "O1000.nc sent to Mill 1", mill_done)
    check("sending" in seen["states"], f"the mill's tile never read sending: {seen['states']}")
    check(0 < seen["midway"] < 100, f"no progress seen midway: largest below 100 was {seen['midway']}")
    wait_for(driver, "O2000.nc sent to Lathe 2",
             lambda: tile(driver, index_of(lathe))["last"] == "O2000.nc: complete")

    def history_rows():
        return driver.execute_script(HISTORY_SCRIPT)

    for name, file in ((mill, "O1000.nc"), (lathe, "O2000.nc")):
        wait_for(driver, f"the history's row of {file} to {name}",
                 lambda: any(r["Machine"] == name and r["Program"] == file and r["Outcome"] == "complete"
                             for r in history_rows()))
        row = next(r for r in history_rows() if r["Machine"] == name and r["Program"] == file)
        size = len(programs[(name, file)])
        check(row["Chars"].replace(",", "") == str(size), f"history row of {file}: {row}")
        # The machine has it byte for byte (machinesim saves it when the download ends).
        expected = programs[(name, file)]
        received = rig.received(name)
        wait_for(driver, f"{name} to save what it received",
                 lambda: received.exists() and received.stat().st_size >= len(expected))
        check(received.read_bytes() == expected, f"{name} received other bytes than {file}")

    # The lathe's operator punches a program at the control: it is kept under its number, and
    # the tile says so.
    rig.sims[lathe].send_signal(signal.SIGUSR1)
    wait_for(driver, "the punched program on Lathe 2's tile",
             lambda: "Received O4242.nc: saved" in tile(driver, index_of(lathe))["control"])
    kept = rig.folder(lathe) / "O4242.nc"
    check(kept.exists() and kept.read_bytes().startswith(b"O4242"), f"what the lathe punched was not kept as {kept}")

    # A program taken from the folder after the list was shown is refused next to the tile.
    entry = send_from_page(driver, lathe, "O3000.nc")
    (rig.folder(lathe) / "O3000.nc").unlink()
    entry.click()
    wait_for(driver, "the refusal on Lathe 2's tile", lambda: tile(driver, index_of(lathe))["error"])
    refusal = tile(driver, index_of(lathe))["error"]
    check("O3000.nc was not queued" in refusal and "no such program" in refusal, f"refusal shown: {refusal!r}")
    check(not driver.find_elements(By.CSS_SELECTOR, "#picker[open]"), "the picker stayed open")
    driver.find_element(By.CSS_SELECTOR, f'[data-machine="{index_of(lathe)}"] .dismiss').click()
    check(tile(driver, index_of(lathe))["error"] == "", "the refusal was not dismissed")

    # A line whose adapter went reads as such.
    rig.unplug(center)
    wait_for(driver, "Machining Center to read Port missing",
             lambda: tile(driver, index_of(center))["word"] == "Port missing")

    # A long program goes out with another waiting behind it.
    send_from_page(driver, mill, "O1100.nc").click()
    wait_for(driver, "O1100.nc going out", lambda: tile(driver, index_of(mill))["program"] == "O1100.nc")
    send_from_page(driver, mill, "O1000.nc").click()
    wait_for(driver, "O1000.nc waiting, O1100.nc midway",
             lambda: tile(driver, index_of(mill))["queue"] == ["O1000.nc"]
             and (tile(driver, index_of(mill))["progress"] or 0) >= 40)
    if screenshot:
        emulate(driver, 1280, 800, False)
        # The sending lamp's beat stands still on a picture.
        driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                               {"features": [{"name": "prefers-reduced-motion", "value": "reduce"}]})
        driver.execute_script("window.scrollTo(0, 0)")
        check(driver.save_screenshot(screenshot), f"no screenshot in {screenshot}")

    # On a phone: one column, nothing wider than the screen, buttons big enough to touch.
    emulate(driver, 360, 740, True)
    layout = driver.execute_script(LAYOUT_SCRIPT)
    # A phone's browser zooms out to fit a page wider than the screen: the viewport stays 360.
    check(layout["innerWidth"] == 360 and layout["scrollWidth"] <= layout["innerWidth"],
          f"the page scrolls sideways at 360 px: {layout}")
    check(len(set(layout["tileLefts"])) == 1, f"tiles side by side at 360 px: {layout}")
    check(layout["smallButtons"] == 0, f"buttons smaller than a fingertip at 360 px: {layout}")
    driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    # The waiting program is cancelled from the queue, the running one by two presses.
    driver.find_element(By.CSS_SELECTOR, f'[data-machine="{index_of(mill)}"] .queue button').click()
    wait_for(driver, "the queue to empty", lambda: tile(driver, index_of(mill))["queue"] == [])
    cancel = driver.find_element(By.CSS_SELECTOR, f'[data-machine="{index_of(mill)}"] .cancel')
    cancel.click()
    check(cancel.text == "Press again to cancel", f"the first press read {cancel.text!r}")
    cancel.click()
    wait_for(driver, "O1100.nc reset", lambda: tile(driver, index_of(mill))["last"] == "O1100.nc: reset")
    wait_for(driver, "Mill 1 idle", lambda: tile(driver, index_of(mill))["state"] == "idle")
    check(tile(driver, index_of(mill))["program"] == "None", "the cancelled O1000.nc went out after all")

    # The service gone: the page says so and keeps the last picture, marked old.
    rig.stop_service()
    wait_for(driver, "the banner", lambda: driver.execute_script(
        "const b = document.getElementById('banner'); return !b.hidden && b.textContent;"))
    banner = driver.find_element(By.ID, "banner").text
    check(banner.startswith("Service not reachable"), f"banner read {banner!r}")
    check("stale" in driver.find_element(By.ID, "content").get_attribute("class"), "the old picture is not marked")

    # Beyond this computer every request shows the token: the browser takes it once from the
    # address, which the service then clears of it. A page left open when the token changes
    # says how to log in again.
    token_file = rig.work / "tesseld.token"
    address = rig.start_service("0.0.0.0:0", ("--token-file", str(token_file)))
    page = address.replace("//0.0.0.0:", "//127.0.0.1:")
    port = re.search(r":(\d+)/$", address).group(1)
    log_in(driver, page, token_file)
    rig.stop_service()
    token_file.unlink()
    rig.start_service(f"0.0.0.0:{port}", ("--token-file", str(token_file)))
    wait_for(driver, "the login banner", lambda: driver.execute_script(
        "const b = document.getElementById('banner'); return !b.hidden && b.dataset.problem === 'login';"))
    banner = driver.find_element(By.ID, "banner").text
    check("?token=" in banner and "tesseld.token" in banner, f"login banner read {banner!r}")
    log_in(driver, page, token_file)


def log_in(driver, page, token_file):
    token = token_file.read_text().splitlines()[0].strip()
    driver.get(f"{page}?token={token}")
    wait_for(driver, "the tiles behind the token",
             lambda: (tile(driver, index_of("Mill 1")) or {}).get("state") == "idle"
             and driver.find_element(By.ID, "banner").get_attribute("hidden") is not None)
    check(token not in driver.current_url, f"the token stayed in the address: {driver.current_url}")


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    missing = [what for what, there in (("chromium", os.access(CHROMIUM, os.X_OK)),
                                        ("chromium-driver", os.access(CHROMEDRIVER, os.X_OK)),
                                        ("python3-selenium", webdriver is not None)) if not there]
    if missing:
        print("status_page: skipped, not installed: " + ", ".join(missing))
        return SKIPPED
    screenshot = os.environ.get("TESSEL_SCREENSHOT")
    screenshot = str(Path(screenshot).resolve()) if screenshot else None
    work = Path(tempfile.mkdtemp(prefix="tessel-page-"))
    rig = Rig(sys.argv[1], sys.argv[2], work)
    try:
        run(rig, screenshot)
    except Exception as failure:
        traceback.print_exc()
        print("status_page: FAILED:", failure, file=sys.stderr)
        print("tesseld's log:", *rig.service_log, sep="\n  ", file=sys.stderr)
        print("the page's console:", *rig.console(), sep="\n  ", file=sys.stderr)
        return 1
    finally:
        rig.close()
        shutil.rmtree(work, ignore_errors=True)
    print("status_page: passed" + (f"; screenshot in {screenshot}" if screenshot else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
