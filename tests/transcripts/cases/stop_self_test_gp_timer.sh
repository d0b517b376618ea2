# A self-test that fails (gp-timer on the controller's first start): start-up
# prints what the run ended in and goes on to the probe.
input '0\n\n0\n'
vyx --controller fault=gp-timer@1 --target 0:size=1M
