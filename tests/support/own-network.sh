#!/bin/sh
# Runs a test command in a network namespace of its own: a fresh loopback, so that every test
# program that hosts or joins a game can have the game port (UDP 7778) at once instead of taking
# the one port lock in turn. As root it is `unshare -n`; as a user, `unshare -rn` where the
# kernel allows unprivileged user namespaces. Where neither can be made, the command runs as it
# is and GamePortLock queues it as before.
#
# Inside, ZR_OWN_NETNS names the namespace made (its /proc/self/ns/net link); GamePortLock skips
# the lock only in a process whose namespace is that one.
if [ "${1-}" = --inside ]; then
  shift
  ip link set lo up || exit 125
  # A broadcast (the game's local-network search) goes round the loopback to the namespace's own
  # servers instead of finding no route.
  ip route add default dev lo 2>/dev/null
  ZR_OWN_NETNS=$(readlink /proc/self/ns/net) || exit 125
  export ZR_OWN_NETNS
  exec "$@"
fi

# A probe first: a namespace that cannot be made, or one whose loopback cannot be brought up,
# is found before the command runs.
for how in -n -rn; do
  if unshare $how sh -c 'ip link set lo up' >/dev/null 2>&1; then
    exec unshare $how sh "$0" --inside "$@"
  fi
done
unset ZR_OWN_NETNS
exec "$@"
