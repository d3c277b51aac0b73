# ffmpeg, for the command-line tool's pipe test and the demo's comparison
# rows. Without it those are skipped, which is said here.
ensure_packages ffmpeg || echo "ffmpeg could not be installed: the ffmpeg pipe test will be skipped"
