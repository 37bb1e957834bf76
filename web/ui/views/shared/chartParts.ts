// The chart library's parts the session charts draw with. Loaded through this
// module, not the library's own entry, so that the build keeps only these parts.
export { CartesianGrid, Legend, Line, LineChart, ResponsiveContainer, Tooltip, XAxis, YAxis } from 'recharts';
