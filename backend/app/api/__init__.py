"""The service's HTTP interface: its routes, their shared objects and the
event stream of a turn."""
