# A self-test on a controller that stops without any condition: start-up
# waits for a key (piped input gives it when nothing else can happen), prints
# nothing for it and goes on to the probe.
input '0\n\n0\n'
vyx --controller fault=hang@1 --target 0:size=1M
