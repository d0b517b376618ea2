# Result 7, selection time-out: Drive_info for id 1, where nothing answers.
# The menu takes 7 for a missing drive.
input '0\n\n1\n1\n0\n'
vyx --target 0:size=1M
