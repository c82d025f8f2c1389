#!/usr/bin/env python3
"""Reads one board's packets from the MQTT broker varnel-log publishes to
(--format json) and prints them as CSV lines: Unix time, packet number and
the eight values in volts, or with --scaled each channel that has a unit of
its own in that unit (value = gain x volts + offset, as published in chK_scaled;
its unit is said once on standard error). Gaps in the packet numbers are
reported on standard error.

    python3 varnel_subscribe.py --host broker.lab --topic varnel/lab-pc/ttyUSB0

Needs paho-mqtt (Debian: python3-paho-mqtt).
"""
import argparse
import json
import sys
from decimal import Decimal

import paho.mqtt.client as mqtt


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--host", default="localhost")
    parser.add_argument("--port", type=int, default=None, help="1883, or 8883 with --tls")
    parser.add_argument("--topic", required=True, help="varnel-log's topic prefix")
    parser.add_argument("--user")
    parser.add_argument("--password-file", help="a file holding the password")
    parser.add_argument("--tls", action="store_true", help="TLS, checked against the system's CAs or --cafile")
    parser.add_argument("--cafile")
    parser.add_argument("--count", type=int, default=0, help="end after this many packets")
    parser.add_argument("--scaled", action="store_true", help="channels in their own units where they have one")
    args = parser.parse_args()

    state = {"next": None, "seen": 0, "units": {}}
    client = mqtt.Client()
    if args.user:
        password = None
        if args.password_file:
            with open(args.password_file, encoding="utf-8") as f:
                password = f.read().rstrip("\r\n")
        client.username_pw_set(args.user, password)
    if args.tls or args.cafile:
        client.tls_set(ca_certs=args.cafile)

    def on_connect(client, userdata, flags, rc):
        if rc != 0:
            print(f"the broker refused us: {mqtt.connack_string(rc)}", file=sys.stderr, flush=True)
            client.disconnect()
            return
        client.subscribe(args.topic + "/packets", qos=1)

    def on_subscribe(client, userdata, mid, granted_qos):
        print("subscribed to " + args.topic + "/packets", file=sys.stderr, flush=True)

    def on_message(client, userdata, message):
        # Decimal keeps the times' microseconds exact; the values become floats.
        batch = json.loads(message.payload, parse_float=Decimal)
        first = batch["first"]
        if state["next"] is not None and first != state["next"]:
            print(f"gap: packets {state['next']} to {first - 1} missing", file=sys.stderr, flush=True)
        channels = []
        for k in range(1, 9):
            scaled = batch.get(f"ch{k}_scaled") if args.scaled else None
            if scaled is not None:
                unit = batch.get(f"ch{k}_unit", "")
                if state["units"].get(k) != unit:
                    state["units"][k] = unit
                    print(f"ch{k} in {unit}", file=sys.stderr, flush=True)
            channels.append(scaled if scaled is not None else batch[f"ch{k}"])
        lines = []
        for i, time in enumerate(batch["time"]):
            values = ",".join(repr(float(c[i])) for c in channels)
            lines.append(f"{time},{first + i},{values}")
        print("\n".join(lines), flush=True)
        state["next"] = first + len(batch["time"])
        state["seen"] += len(batch["time"])
        if args.count and state["seen"] >= args.count:
            client.disconnect()

    client.on_connect = on_connect
    client.on_subscribe = on_subscribe
    client.on_message = on_message
    client.connect(args.host, args.port or (8883 if args.tls or args.cafile else 1883))
    client.loop_forever()


if __name__ == "__main__":
    main()
