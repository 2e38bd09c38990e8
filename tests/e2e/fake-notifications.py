#!/usr/bin/python3
"""A stand-in for the desktop's notification service on a test's own session
bus: owns org.freedesktop.Notifications, writes one line per notice it is
sent ("SUMMARY<tab>BODY<tab>ACTIONS<tab>APP_NAME") to LOG, and on SIGUSR1
clicks the newest notice (emits ActionInvoked with its id and "default").
Writes READY once it owns the name; ends by itself after MAX_SECONDS.

  fake-notifications.py LOG READY [MAX_SECONDS]
"""
import signal
import sys

import gi

gi.require_version('Gio', '2.0')
from gi.repository import Gio, GLib  # noqa: E402

NAME = 'org.freedesktop.Notifications'
PATH = '/org/freedesktop/Notifications'
INTERFACE = '''
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>'''


def main():
    log_path, ready_path = sys.argv[1], sys.argv[2]
    max_seconds = int(sys.argv[3]) if len(sys.argv) > 3 else 120
    loop = GLib.MainLoop()
    state = {'next': 1, 'newest': 0, 'bus': None}
    info = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]

    def on_call(connection, sender, path, interface, method, parameters, invocation):
        if method == 'Notify':
            app_name, replaces, _icon, summary, body, actions, _hints, _timeout = parameters.unpack()
            notice = replaces or state['next']
            if not replaces:
                state['next'] += 1
            state['newest'] = notice
            with open(log_path, 'a', encoding='utf-8') as log:
                log.write('%s\t%s\t%s\t%s\n' % (summary, body, ','.join(actions), app_name))
            invocation.return_value(GLib.Variant('(u)', (notice,)))
        elif method == 'GetCapabilities':
            invocation.return_value(GLib.Variant('(as)', (['actions', 'body'],)))
        elif method == 'GetServerInformation':
            invocation.return_value(GLib.Variant('(ssss)', ('fake', 'tavikon tests', '1', '1.2')))
        else:
            invocation.return_value(None)

    def on_bus(connection, _name):
        state['bus'] = connection
        connection.register_object(PATH, info, on_call, None, None)

    def on_name(_connection, _name):
        with open(ready_path, 'w') as ready:
            ready.write('ready\n')

    def click():
        if state['bus'] and state['newest']:
            clicked = GLib.Variant('(us)', (state['newest'], 'default'))
            state['bus'].emit_signal(None, PATH, NAME, 'ActionInvoked', clicked)
            state['bus'].flush_sync(None)
        return GLib.SOURCE_CONTINUE

    Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE, on_bus, on_name, lambda *_: loop.quit())
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, click)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, lambda: loop.quit() or GLib.SOURCE_REMOVE)
    GLib.timeout_add_seconds(max_seconds, lambda: loop.quit() or GLib.SOURCE_REMOVE)
    loop.run()


if __name__ == '__main__':
    main()
