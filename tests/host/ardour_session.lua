-- Runs Zolvan inside a real Ardour session on the dummy audio backend (a sine
-- on every capture port): loads the plug-in on a stereo track, then measures
-- the track's output with the plug-in bypassed, at its defaults and with the
-- threshold at its lowest. run_ardour.sh reads what this prints.
function say (...) print (...) io.stdout:flush () end

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
backend:set_device_name ("Sine Wave")
create_session (arg[1], "zolvan", 48000)

local tracks = Session:new_audio_track (2, 2, nil, 1, "Zolvan", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local track = tracks:front ()
local plugin = ARDOUR.LuaAPI.new_plugin (Session, "Zolvan", ARDOUR.PluginType.VST3, "")
if plugin:isnil () then say ("result: plugin not found") os.exit (1) end
track:add_processor_by_index (plugin, 0, nil, true)
local insert = plugin:to_insert ()
say ("latency:", insert:signal_latency ())

local inputs = C.StringVector ()
AudioEngine:get_physical_inputs (ARDOUR.DataType ("audio"), inputs, 0, 0)
track:input ():audio (0):connect (inputs:at (0))
track:input ():audio (1):connect (inputs:at (1))
track:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)

local threshold = -1
for i = 0, insert:plugin (0):parameter_count () - 1 do
  if insert:plugin (0):parameter_label (i) == "Threshold" then threshold = i end
end

-- The dummy engine runs in real time and falls behind on a busy machine, so the meter is read
-- until it has settled (at least 1.5 s, at most 10 s) rather than once after a fixed wait.
function peak ()
  local last = nil
  for i = 1, 20 do
    ARDOUR.LuaAPI.usleep (500000)
    local now = track:peak_meter ():meter_level (0, ARDOUR.MeterType.MeterPeak)
    if i >= 3 and math.abs (now - last) < 0.05 then return now end
    last = now
  end
  return last
end

plugin:deactivate ()
say ("bypassed:", peak ())
plugin:activate ()
say ("default:", peak ())
ARDOUR.LuaAPI.set_plugin_insert_param (insert, threshold, 0.0)
say ("squashed:", peak ())
close_session ()
