"""The workbench's shared parts for tools/evaluate and tools/tune.

cli: options and messages; build: the programs; arena: felsarena games on this machine;
cluster: the same games as tasks on a Dask cluster; results: rows from the games' JSON;
stats: the figures (scipy); tables: the printed report; plots: pictures (matplotlib);
settings: a player's settings, search spaces and settings files; udp: games over real
sockets; storage: study URLs without their passwords.
"""
