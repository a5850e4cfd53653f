// 4:2:0 planar YUV to RGB. The matrix and offsets come from the picture's
// own colour space and range: rgb = u_yuvToRgb * (yuv - u_yuvOffset).
varying vec2 v_textureCoord;
uniform sampler2D u_textureY;
uniform sampler2D u_textureU;
uniform sampler2D u_textureV;
uniform mat3 u_yuvToRgb;
uniform vec3 u_yuvOffset;
uniform float u_opacity;

void main()
{
    vec3 yuv = vec3(texture2D(u_textureY, v_textureCoord).r,
                    texture2D(u_textureU, v_textureCoord).r,
                    texture2D(u_textureV, v_textureCoord).r);
    gl_FragColor = vec4(clamp(u_yuvToRgb * (yuv - u_yuvOffset), 0.0, 1.0), 1.0);
}
